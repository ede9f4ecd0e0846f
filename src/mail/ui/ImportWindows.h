#pragma once

#include "AppServices.h"

// The import windows of this subsystem as the main window reaches them: "Importazione messaggi"
// for e-mail. The fax-file and database imports are other windows, not provided here: those two
// return false without showing anything.
class TMailImportWindows : public orv::services::IImportWindows {
public:
    bool ImportMsg(std::int32_t folderID, const AnsiString& folderPath, QWidget* owner) override;
    bool ImportFax(std::int32_t folderID, const AnsiString& folderPath, QWidget* owner) override;
    bool ImportDB(std::int32_t folderID, const AnsiString& folderPath, QWidget* owner) override;
};
