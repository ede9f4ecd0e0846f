/*
 * Builds pieces of HTML from a menu choice, a file or a dialog and pastes them into the message
 * body. The body, its state and the message's charset are asked of the host at each command, so
 * nothing about the message is kept here. The click handlers test whether the body can take the
 * insertion, then most text goes through insertHtmlAtSelection, which pastes and emits changed().
 * The vertical line commands paste or rewrite the body themselves and emit the same signal.
 * fillTemplateVars has to run before its menu items can be used, as they refer to the variables by
 * index.
 */
#include "FormDHTMLEdInsert.h"

#include "AppInfo.h"
#include "AppMessageBox.h"
#include "BXDialogs.h"
#include "EditorCommands.h"
#include "EditorHtml.h"
#include "EditorView.h"
#include "FileHelpers.h"
#include "FormDlInsertTextHTML.h"
#include "HtmlDocCharsets.h"
#include "HtmlEditCommands.h"
#include "HtmlEditControl.h"
#include "HtmlHelpers.h"
#include "LocalSettings.h"
#include "MySqlLayer.h"
#include "TextChars.h"
#include "TextQt.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

using orv::text::fromWin1252;
namespace he = orv::htmledit;
namespace om = orv::mail;

// The window is the QObject parent and destroys this object; the host is held by reference and
// must live as long.
TEditorInsertCommands::TEditorInsertCommands(IEditorInsertHost& host, QWidget* window, QLineEdit* subject)
    : QObject(window), m_host(host), m_window(window), m_subject(subject)
{
}

bool TEditorInsertCommands::readOnly() { return m_host.editedMsg().ReadOnly; }

const AnsiString& TEditorInsertCommands::charset() { return m_host.editedMsg().CharSet; }

void TEditorInsertCommands::fillTemplateVars(QMenu* menu, int templateMode)
{
    // Rebuilt on each call together with the menu, because the items hold indexes into this array
    // and an item left from an earlier filling would point at another variable.
    m_templateVars = MakeEMailGlobVars();
    // In SaldoriaMode, kinds 8 and 9 also get the customer variables, appended after the e-mail
    // ones.
    if (SaldoriaMode && (templateMode == 8 || templateMode == 9))
        for (const TGlobVar& v : MakeCustomerGlobVars())
            m_templateVars.push_back(v);
    menu->clear();
    for (std::size_t i = 0; i < m_templateVars.size(); ++i) {
        auto* a = menu->addAction(fromWin1252(m_templateVars[i].Description));
        a->setObjectName(QStringLiteral("mnvcTemplateVar%1").arg(i));
        a->setData(static_cast<int>(i));
        // A variable not offered is hidden, not skipped, so item numbers and array indexes stay
        // equal: with variable 2 hidden, the next item is still 3.
        a->setVisible(TemplateVarOffered(templateMode, m_templateVars[i].Name));
        m_host.connectItem(a, [this, i] { mnvcTemplateVarItemClick(i); });
    }
}

void TEditorInsertCommands::mnvcEditHyperlinkClick()
{
    if (!readOnly()) {
        m_host.ExecEditorCommand(he::cmdHyperlink, he::execPrompt, {});
        return;
    }
    // The viewer only shows the target: received HTML is read, never followed.
    const QString href = om::HrefOfHtml(m_host.bodyControl().rangeHtml());
    TFrmDlInsertTextHTML dialog(m_window);
    dialog.setWindowTitle(QStringLiteral("Collegamento ipertestuale"));
    // Set as plain text, so the target is shown as characters and not rendered. The insert dialog
    // serves as a viewer here: without its confirm button and with its text read-only, it returns
    // nothing to use.
    dialog.edHTML->setPlainText(href);
    dialog.edHTML->setReadOnly(true);
    dialog.edRemoveTagScript->setVisible(false);
    dialog.btConferma->setVisible(false);
    dialog.btAnnulla->setText(QStringLiteral("Chiudi"));
    dialog.exec();
}

void TEditorInsertCommands::mnvcEditAddVLineClick()
{
    if (readOnly() || !m_host.bodyLoaded() || m_host.bodyControl().controlElementSelected())
        return;
    const AnsiString wrapped = om::WrapInVerticalLine(GetRangeHTML(m_host.bodyControl(), charset()));
    // An empty result means there is nothing to paste, and changed() is not emitted.
    if (wrapped.empty())
        return;
    PasteRangeHTML(m_host.bodyControl(), wrapped, charset());
    emit changed();
}

void TEditorInsertCommands::mnvcEditRemoveVLinesClick()
{
    if (readOnly() || !m_host.bodyLoaded())
        return;
    // Works on the whole body and not on the selection, so a selected control element does not
    // matter here. Without a result the body is not rewritten and no change is reported.
    if (const auto body = om::RemoveVerticalLines(GetDHTMLBodyHTML(m_host.bodyControl(), charset()))) {
        SetDHTMLBodyHTML(m_host.bodyControl(), *body, charset());
        // The whole content has just been replaced, so the caret is given a definite place.
        m_host.bodyControl().caretToBodyStart();
        emit changed();
    }
}

// Makes no checks of its own: callers test the state of the body first and pass HTML already in
// the message's charset.
void TEditorInsertCommands::insertHtmlAtSelection(AnsiString html)
{
    PasteRangeHTML(m_host.bodyControl(), html, charset());
    emit changed();
}

void TEditorInsertCommands::mnvcInsertHLineClick()
{
    if (readOnly() || !m_host.bodyLoaded() || m_host.bodyControl().controlElementSelected())
        return;
    insertHtmlAtSelection("<DIV><HR></DIV>");
}

void TEditorInsertCommands::mnvcTemplateVarItemClick(std::size_t index)
{
    if (index >= m_templateVars.size())
        return;
    const AnsiString& name = m_templateVars[index].Name;
    QWidget* focused = QApplication::focusWidget();
    // The focus decides where the variable goes; if it is in neither the subject nor the body,
    // nothing is inserted.
    if (focused == m_subject) {
        m_subject->insert(fromWin1252("@@<" + name + ">@@"));
        return;
    }
    // The body takes HTML, so the angle brackets are escaped; written raw, as in the subject, they
    // would be read as a tag and the name would not show.
    if ((focused == &m_host.bodyControl() || m_host.bodyControl().isAncestorOf(focused)) && m_host.bodyLoaded() &&
        !m_host.bodyControl().controlElementSelected())
        insertHtmlAtSelection("@@&lt;" + name + "&gt;@@");
}

void TEditorInsertCommands::mnvcInsertTextFileClick()
{
    if (readOnly() || !m_host.bodyLoaded() || m_host.bodyControl().controlElementSelected())
        return;
    TBXOpenDialog dialog(m_window);
    dialog.Title = QStringLiteral("Inserisci testo da file");
    // HTML files are offered only when the body is written as HTML.
    dialog.Filter = m_host.htmlChecked() ? QStringLiteral("file HTML (*.htm;*.html)|*.htm;*.html|file di testo (*.txt)|*.txt")
                                  : QStringLiteral("file di testo (*.txt)|*.txt");
    if (!dialog.Execute())
        return;
    InsertTextFile(dialog.FileName.toStdString());
}

// Does not test whether the body can be changed or is loaded; the caller must have done so, as
// mnvcInsertTextFileClick does.
void TEditorInsertCommands::InsertTextFile(const std::filesystem::path& file)
{
    try {
        // Text to insert is small: a bound keeps a wrong choice from filling the memory.
        constexpr std::size_t MaxInsertedBytes = std::size_t{8} << 20;
        // The bound is 8 << 20, that is 8,388,608 bytes.
        const AnsiString text = LoadStringFromFile(file, MaxInsertedBytes);
        if (text.empty())
            return;
        // A zero byte marks the content as something other than single-byte or UTF-8 text; UTF-16
        // files with Latin letters contain them too. The exception is caught below and shown in a
        // box.
        if (text.find('\0') != AnsiString::npos)
            throw EOrvanto("Il file " + file.string() + " non contiene testo");
        AnsiString html;
        // The content decides, not the file's extension. HTML from a file is always passed through
        // CleanHTML, while typed HTML is only when asked.
        if (IsHTMLText(text)) {
            const om::TInsertedHtml inserted =
                om::MakeImageRefsAbsolute(CleanHTML(text), file.parent_path());
            for (const auto& image : inserted.Files)
                m_host.bodyControl().addInsertedFile(image);
            AnsiString meta = GetHTMLMetaCharset(inserted.Html);
            html = inserted.Html;
            // The bytes are decoded with the charset the page declares and encoded again in the
            // message's. An accented e from a UTF-8 page, two bytes, becomes one byte in a
            // Windows-1252 message.
            if (!orv::chars::sameTextAscii(meta, charset()))
                html = QStringToCharset(CharsetToQString(html, meta), charset());
        } else {
            // Plain text declares no charset, so it is read in the message's own; the font and
            // size come from the local settings.
            html = QStringToCharset(PlainTextToHTML(CharsetToQString(text, charset()), charset(),
                                                    ParametriLocali.FontNameTextFormat,
                                                    ParametriLocali.FontSizeTextFormat),
                                    charset());
        }
        // Inside the try, so that an EOrvanto raised by the paste is shown in the same box.
        insertHtmlAtSelection(html);
    } catch (const EOrvanto& e) {
        AppMessageBox(ShownErrorText(e), MsgBoxFlags::Error, m_window);
    }
}

void TEditorInsertCommands::mnvcInsertTextHTMLClick()
{
    if (readOnly() || !m_host.bodyLoaded() || m_host.bodyControl().controlElementSelected())
        return;
    TFrmDlInsertTextHTML dialog(m_window);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The dialog's text is encoded in the message's charset, which InsertTextHTML expects of its
    // input.
    InsertTextHTML(QStringToCharset(dialog.edHTML->toPlainText(), charset()),
                   dialog.edRemoveTagScript->isChecked());
}

void TEditorInsertCommands::InsertTextHTML(const AnsiString& typed, bool removeScripts)
{
    // Blank input ends here, with nothing pasted and no change reported.
    if (orv::chars::isBlankText(typed))
        return;
    try {
        AnsiString html = removeScripts ? CleanHTML(typed) : typed;
        const AnsiString meta = GetHTMLMetaCharset(html);
        if (!meta.empty() && !orv::chars::sameTextAscii(meta, charset()))
            html = QStringToCharset(CharsetToQString(html, meta), charset());
        insertHtmlAtSelection(html);
    } catch (const EOrvanto& e) {
        AppMessageBox(ShownErrorText(e), MsgBoxFlags::Error, m_window);
    }
}
