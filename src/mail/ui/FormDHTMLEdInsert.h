#pragma once

// The e-mail editor's commands that put something into the body: the link, the vertical lines and
// the horizontal line, text from a file, typed HTML, and the variables of a template (into the
// body or the subject). It owns the template's variables; the body, the message's charset and
// whether it can change come through IEditorInsertHost. A body changed is reported as a signal.

#include "BFSMsg.h"
#include "GlobVar.h"

#include <QObject>
#include <QVariant>

#include <cstddef>
#include <filesystem>
#include <functional>

class QAction;
class QLineEdit;
class QMenu;
class QWidget;
namespace orv::htmledit {
class HtmlEditControl;
}

// What the insert commands ask of the editor they serve.
class IEditorInsertHost {
public:
    // The message written: its charset and whether it can change.
    virtual TBFSMsg& editedMsg() = 0;
    virtual orv::htmledit::HtmlEditControl& bodyControl() = 0;
    // The body's document is loaded (nothing is put into a document that is still loading).
    [[nodiscard]] virtual bool bodyLoaded() const = 0;
    // The body is written as HTML.
    [[nodiscard]] virtual bool htmlChecked() const = 0;
    // Runs a command of the HTML control when it reports it enabled.
    virtual bool ExecEditorCommand(int command, int option, const QVariant& input) = 0;
    // Connects an item to its command through the window's guard.
    virtual void connectItem(QAction* item, std::function<void()> command) = 0;

protected:
    ~IEditorInsertHost() = default;
};

class TEditorInsertCommands : public QObject {
    Q_OBJECT
public:
    // Dialogs and boxes open over `window`; a template variable goes into `subject` when it has the
    // focus.
    TEditorInsertCommands(IEditorInsertHost& host, QWidget* window, QLineEdit* subject);

    // The variables a template of kind `templateMode` offers, as the items of `menu`.
    void fillTemplateVars(QMenu* menu, int templateMode);
    void mnvcTemplateVarItemClick(std::size_t index);
    void mnvcEditHyperlinkClick();
    void mnvcEditAddVLineClick();
    void mnvcEditRemoveVLinesClick();
    void mnvcInsertHLineClick();
    void mnvcInsertTextFileClick();
    // The text of a file inserted at the selection (what "Testo da file" does after its dialog).
    void InsertTextFile(const std::filesystem::path& file);
    void mnvcInsertTextHTMLClick();
    // HTML typed by the user inserted at the selection, cleaned of scripts when asked.
    void InsertTextHTML(const AnsiString& html, bool removeScripts);

signals:
    // Something was put into the body.
    void changed();

private:
    void insertHtmlAtSelection(AnsiString html);
    [[nodiscard]] bool readOnly();
    [[nodiscard]] const AnsiString& charset();

    IEditorInsertHost& m_host;
    QWidget* m_window;
    QLineEdit* m_subject;
    TArGlobVar m_templateVars;
};
