#pragma once

// The print dialog as a user answers it: the script sees what the dialog was given (pages, the
// printer it opens on) and answers, changing the printer's settings as the user would. Without a
// script the dialog is confirmed unchanged. A test program that uses it links orv_core_ui_widgets.

#include "BXDialogs.h"

#include <QPrinter>
#include <QString>

#include <filesystem>
#include <functional>

namespace orv::test {

class ScriptedPrintDialog : public TBXPrintDialog {
public:
    std::function<bool(ScriptedPrintDialog&)> answer = [](ScriptedPrintDialog&) { return true; };
    // How often the dialog was shown.
    int shown = 0;

    // The user chooses "print to file" with `file` and confirms.
    void printToFile(const std::filesystem::path& file)
    {
        answer = [file](ScriptedPrintDialog& d) {
            d.Printer().setOutputFileName(QString::fromStdString(file.string()));
            return true;
        };
    }

protected:
    bool TaskModalDialog() override
    {
        ++shown;
        return answer(*this);
    }
};

} // namespace orv::test
