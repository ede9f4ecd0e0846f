#pragma once

// A string-backed HTML edit control for tests of the windows that hold one (the e-mail editor, the
// preview): the document is a text, the selection a text, command states and values are scripted,
// and every command run is recorded. Nothing is rendered. A test program that uses it links
// orv_htmledit for the interface.

#include "HtmlEditCommands.h"
#include "HtmlEditControl.h"

#include <QRegularExpression>

#include <map>
#include <vector>

namespace orv::test {

class FakeHtmlEditControl : public orv::htmledit::HtmlEditControl {
public:
    using HtmlEditControl::HtmlEditControl;

    struct Command {
        int command;
        int option;
        QVariant input;
    };

    // The document, as loaded or changed.
    QString html = QStringLiteral("<html><head></head><body></body></html>");
    // The HTML of the selection (what rangeHtml gives and pasteHtml replaces in the body).
    QString selection;
    // Element HTML given for the selection and for any point.
    QString selectionElement, selectionParent, pointElement, pointParent;
    // The href attribute of the link the page tells with a menu request, as the page holds it.
    QString link;
    bool controlSelected = false;
    // Scripted statuses and values; a command without one reads statusEnabled / no value.
    std::map<int, int> statuses;
    std::map<int, QVariant> values;
    // What each exec answers (default true); every call is recorded.
    bool execResult = true;
    std::vector<Command> commands;
    // Whether loads finish in time.
    bool loadsFinish = true;
    int loads = 0;
    QString background = QStringLiteral("#FFFFFF");
    QString bodyBackgroundUrl;
    bool dirty = false;
    bool browse = true;
    bool remote = false;
    std::vector<std::filesystem::path> inserted;
    QStringList savedFiles;
    QStringList pdfFiles;
    QList<QPageLayout> pdfPages;

    bool newDocument() override { return loadHtml(QStringLiteral("<html><head></head><body></body></html>")); }
    bool loadHtml(const QString& document, bool allowRemote = false) override
    {
        html = document;
        remote = allowRemote;
        dirty = false;
        selection.clear();
        ++loads;
        emit loaded();
        return loadsFinish;
    }
    QString documentHtml() override { return html; }
    QString bodyHtml() override
    {
        const auto m = bodyMatch();
        return m.hasMatch() ? m.captured(2) : html;
    }
    void setBodyHtml(const QString& body) override
    {
        const auto m = bodyMatch();
        html = m.hasMatch() ? html.left(m.capturedStart(2)) + body + html.mid(m.capturedEnd(2)) : body;
        dirty = true;
    }
    QString bodyText() override
    {
        QString text = bodyHtml();
        text.replace(QRegularExpression(QStringLiteral("</div>|<br>"), QRegularExpression::CaseInsensitiveOption),
                     QStringLiteral("\r\n"));
        text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
        return text;
    }
    QString rangeHtml() override { return selection; }
    void pasteHtml(const QString& pasted) override
    {
        const QString body = bodyHtml();
        const qsizetype at = selection.isEmpty() ? -1 : body.indexOf(selection);
        setBodyHtml(at < 0 ? body + pasted : body.left(at) + pasted + body.mid(at + selection.size()));
        selection.clear();
    }
    bool findText(const QString& text, bool matchCase = false) override
    {
        if (text.isEmpty() || !bodyHtml().contains(text, matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive))
            return false;
        selection = text;
        return true;
    }
    void caretToBodyStart() override { selection.clear(); }
    bool controlElementSelected() override { return controlSelected; }
    QString selectionElementHtml() override { return selectionElement; }
    QString selectionParentHtml() override { return selectionParent; }
    QString elementHtmlAt(QPoint) override { return pointElement; }
    QString parentElementHtmlAt(QPoint) override { return pointParent; }
    QString menuLink() const override { return link; }
    bool exec(int command, int option = 0, const QVariant& input = {}) override
    {
        commands.push_back({command, option, input});
        if (!orv::htmledit::isKnownCommand(command))
            return false;
        if (execResult && command != orv::htmledit::cmdCopy && command != orv::htmledit::cmdFind)
            dirty = true;
        return execResult;
    }
    int queryStatus(int command) override
    {
        if (const auto it = statuses.find(command); it != statuses.end())
            return it->second;
        return orv::htmledit::isKnownCommand(command) ? orv::htmledit::statusEnabled : 0;
    }
    QVariant queryValue(int command) override
    {
        const auto it = values.find(command);
        return it == values.end() ? QVariant() : it->second;
    }
    QString backgroundColor() override { return background; }
    void setBackgroundColor(const QString& color) override
    {
        background = color.startsWith(u'#') ? color.toUpper() : u'#' + color.toUpper();
        dirty = true;
    }
    QString bodyBackground() override { return bodyBackgroundUrl; }
    void setBodyBackground(const QString& url) override { bodyBackgroundUrl = url; }
    bool isDirty() override { return dirty; }
    void setDirty(bool value) override { dirty = value; }
    bool browseMode() const override { return browse; }
    void setBrowseMode(bool value) override { browse = value; }
    bool remoteContentAllowed() const override { return remote; }
    void setRemoteContentAllowed(bool allowed) override { remote = allowed; }
    void addInsertedFile(const std::filesystem::path& file) override { inserted.push_back(file); }
    std::vector<std::filesystem::path> insertedImages() const override { return inserted; }
    void saveToFile(const QString& fileName) override { savedFiles.append(fileName); }
    bool printToPdf(const QString& fileName, const QPageLayout& page) override
    {
        pdfFiles.append(fileName);
        pdfPages.append(page);
        return true;
    }

    // Raises the control's signals as the real one would.
    void changeDisplay() { emit displayChanged(); }

private:
    QRegularExpressionMatch bodyMatch() const
    {
        static const QRegularExpression body(QStringLiteral("(<body[^>]*>)(.*)</body>"),
                                             QRegularExpression::CaseInsensitiveOption |
                                                 QRegularExpression::DotMatchesEverythingOption);
        return body.match(html);
    }
};

} // namespace orv::test
