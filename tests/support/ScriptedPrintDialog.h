#pragma once

// The print dialog as a user answers it: the script sees what the dialog was given (pages, the
// printer it opens on) and answers, changing the printer's settings as the user would. Without a
// script the dialog is confirmed unchanged. A test program that uses it links orv_core_ui_widgets
// and orv_core_services.

#include "AppServices.h"
#include "BXDialogs.h"
#include "IPrinterChoice.h"

#include <QPrinter>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace orv::test {

class ScriptedPrintDialog : public TBXPrintDialog {
public:
    using TBXPrintDialog::TBXPrintDialog;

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

// The printer dialogs of the service registry while it lives, the other services kept: every print
// dialog a window asks for is `make`'s; "Scegli stampante" is cancelled.
class ScriptedPrinterChoice : public services::IPrinterChoice {
public:
    using Make = std::function<std::unique_ptr<TBXPrintDialog>(QWidget* owner)>;

    explicit ScriptedPrinterChoice(Make make) : m_make(std::move(make)), m_previous(services::appServices())
    {
        services::AppServices mine = m_previous;
        mine.PrinterChoice = this;
        services::setAppServices(mine);
    }
    ~ScriptedPrinterChoice() override
    {
        // Only its own entry goes: services registered meanwhile stay.
        if (services::appServices().PrinterChoice == this)
            services::appServices().PrinterChoice = m_previous.PrinterChoice;
    }
    ScriptedPrinterChoice(const ScriptedPrinterChoice&) = delete;
    ScriptedPrinterChoice& operator=(const ScriptedPrinterChoice&) = delete;

    std::optional<TParamsStampante> ChoosePrinter(const TParamsStampante&, bool, QWidget*) override
    {
        return std::nullopt;
    }
    std::unique_ptr<TBXPrintDialog> MakePrintDialog(QWidget* owner) override { return m_make(owner); }

private:
    Make m_make;
    services::AppServices m_previous;
};

} // namespace orv::test
