#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QDialog;
class QPrinter;

// The common dialogs of the program. Each one is owned by the window of its owner while it runs
// and gives the keyboard focus back to the control that had it, also when cancelled. Without an
// owner the dialog stands alone and no focus is moved.
class TBXCommonDialog {
public:
    explicit TBXCommonDialog(QWidget* AOwner) : m_owner(AOwner) {}
    virtual ~TBXCommonDialog() = default;

    // Shows the dialog; true when the user confirmed it.
    [[nodiscard]] bool Execute();

protected:
    // The window to hang the system dialog on, or none.
    [[nodiscard]] QWidget* ownerWindow() const { return m_owner ? m_owner->window() : nullptr; }
    // Builds the dialog (parented to ownerWindow()), runs it and reads the result back.
    virtual bool TaskModalDialog() = 0;

private:
    QPointer<QWidget> m_owner;
};

// The folder a file chooser opens on when its caller names none: the user's documents folder (XDG
// user dirs), else the home folder; never the program's working folder.
[[nodiscard]] QString DocumentsFolder();

// File dialogs: `Filter` in the form "desc|pattern;pattern|desc|pattern", `FilterIndex` 1-based.
class TBXFileDialog : public TBXCommonDialog {
public:
    using TBXCommonDialog::TBXCommonDialog;

    QString Title;
    QString Filter;
    int FilterIndex = 1;
    QString InitialDir;       // empty: DocumentsFolder()
    QString DefaultExt;       // added when the typed name has no extension
    QString FileName;         // in: proposed name; out: the chosen file
    QStringList Files;        // out: every chosen file

protected:
    enum class Mode { Open, OpenMany, Save };
    bool runFileDialog(Mode mode, const QString& defaultTitle);
};

// Opens one existing file (several with AllowMultiSelect); never changes the current folder.
class TBXOpenDialog : public TBXFileDialog {
public:
    explicit TBXOpenDialog(QWidget* AOwner = nullptr) : TBXFileDialog(AOwner) {}
    bool AllowMultiSelect = false;

protected:
    bool TaskModalDialog() override;
};

// Chooses a file to write; an existing one is overwritten only after the user confirms.
class TBXSaveDialog : public TBXFileDialog {
public:
    explicit TBXSaveDialog(QWidget* AOwner = nullptr) : TBXFileDialog(AOwner) {}

protected:
    bool TaskModalDialog() override;
};

class TBXColorDialog : public TBXCommonDialog {
public:
    explicit TBXColorDialog(QWidget* AOwner = nullptr) : TBXCommonDialog(AOwner) {}
    QColor Color = Qt::black;

protected:
    bool TaskModalDialog() override;
};

// Chooses the printer and, when the owner allows it (MaxPage > 0), a page range.
class TBXPrintDialog : public TBXCommonDialog {
public:
    explicit TBXPrintDialog(QWidget* AOwner = nullptr);
    ~TBXPrintDialog() override;

    enum class TPrintRange { prAllPages, prPageNums };
    int MinPage = 0;
    int MaxPage = 0;
    int FromPage = 0;
    int ToPage = 0;
    TPrintRange PrintRange = TPrintRange::prAllPages;
    [[nodiscard]] QPrinter& Printer();

protected:
    bool TaskModalDialog() override;

private:
    std::unique_ptr<QPrinter> m_printer;
};

// The print dialog of a window that prints now, owned by `owner`: the registered printer dialog
// provider's, which opens it on the printer to preselect; without a provider, one that opens on
// output to a PDF file, never on a queue the dialog happens to list first.
[[nodiscard]] std::unique_ptr<TBXPrintDialog> PrintDialogFor(QWidget* owner);
