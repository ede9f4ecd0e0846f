#pragma once

#include "IImportWindows.h"

// The import windows of this subsystem as the main window reaches them: "Importazione messaggi"
// for e-mail, "Importazione fax" for fax files and "Importa archivi" for another installation's
// archive.
class TMailImportWindows : public orv::services::IImportWindows {
public:
    bool ImportMsg(std::int32_t folderID, const AnsiString& folderPath, QWidget* owner) override;
    bool ImportFax(std::int32_t folderID, const AnsiString& folderPath, QWidget* owner) override;
    bool ImportDB(std::int32_t folderID, const AnsiString& folderPath, QWidget* owner) override;
};
