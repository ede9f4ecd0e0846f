/*
 * Loads, saves and edits the e-mail templates of an account, and supplies the texts and button
 * states of their list and editor. Templates of one kind travel as a vector: LeggiEMailTemplates
 * fills it, the functions in orv::templates change it in memory, and SalvaEMailTemplates replaces
 * the stored rows with it. The database knows a kind only by its KindLetter. In account mode the
 * list functions keep at least one template and make sure that one is the default.
 */
#include "EMailTemplates.h"

#include "GridSelection.h"
#include "MySqlLayer.h"
#include "SharedHelpers.h"

#include <algorithm>
#include <unordered_set>

namespace {

using orv::templates::Boundary;
using orv::templates::TListMode;

bool validKind(int kind) noexcept
{
    // The range test relies on TemplateNewMsg and TemplateForward being the lowest and highest
    // kinds.
    return kind >= TemplateNewMsg && kind <= TemplateForward;
}

// The header of every template, up to the empty line that opens its HTML part.
AnsiString templateHeader()
{
    return "Content-Type: multipart/alternative; boundary=\"" + AnsiString(Boundary) + "\"\r\n"
           "MIME-Version: 1.0\r\n"
           "\r\n"
           "--" + AnsiString(Boundary) + "\r\n"
           "Content-Type: text/html;\r\n"
           "Content-Transfer-Encoding: quoted-printable\r\n"
           "\r\n";
}

AnsiString closingBoundary()
{
    return "--" + AnsiString(Boundary) + "--\r\n";
}

AnsiString repeated(std::string_view piece, int times)
{
    AnsiString out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// The one line of HTML of a new template, already quoted-printable ("=3D"): the long date and the
// time, the caret two lines below, the sender's name and a mail link to the sender's address.
AnsiString defaultHtmlLine()
{
    // The text is already encoded and must not go through quoteBareHtml, which would turn "=3D"
    // into "=3D3D".
    const AnsiString emptyDiv = "<DIV>&nbsp;</DIV>";
    return "<HTML><BODY><DIV><DIV>@@&lt;OGGILETTEREESTESO&gt;@@" + repeated("&nbsp;", 18) +
           " @@&lt;ORA&gt;@@</DIV>" + repeated(emptyDiv, 2) + "<DIV>@@&lt;CURSORE&gt;@@</DIV>" +
           repeated(emptyDiv, 2) + "<DIV>@@&lt;NOMEMITTENTE&gt;@@</DIV>" +
           "<A href=3D\"mailto:@@<INDIRIZZOMITTENTE>@@\">@@&lt;INDIRIZZOMITTENTE&gt;@@</A></DIV></BODY></HTML>";
}

// Bare HTML as quoted-printable: "=" would start an escape, and a blank at the end of a line would
// be dropped by the reader.
AnsiString quoteBareHtml(std::string_view html)
{
    AnsiString out;
    out.reserve(html.size() + html.size() / 8);
    // "a=b" becomes "a=3Db". In the blank test i + 1 is at most the length of the text, so substr
    // does not throw on the last character and merely yields an empty view.
    for (std::size_t i = 0; i < html.size(); ++i) {
        const char c = html[i];
        if (c == '=')
            out += "=3D";
        else if (c == ' ' && html.substr(i + 1, 2) == "\r\n")
            out += "=20";
        else
            out += c;
    }
    return out;
}

bool endsWithCrLf(std::string_view text)
{
    return text.size() >= 2 && text.substr(text.size() - 2) == "\r\n";
}

} // namespace

void LeggiEMailTemplates(TMySQLClient* conn, std::int32_t accountID, int kind, TArEMailTemplate& templates)
{
    // An invalid kind leaves the caller's list untouched, whereas a query without a result empties
    // it.
    if (!validKind(kind))
        return;
    const std::string sql = "SELECT * FROM EMailTemplates WHERE IDAccount = " + sqlInt(accountID) + " AND Tipo = '" +
                            orv::templates::KindLetter(kind) + "' ORDER BY Predefinito DESC, ID_AUTO";
    const auto res = BXMySQLQuery(conn, sql, KeepResult::Yes);
    templates.clear();
    if (!res)
        return;
    for (; !res->eof(); res->next()) {
        TEMailTemplate entry;
        entry.ID = FieldAsInteger(res, "ID_AUTO");
        entry.Predefinito = FieldAsChar(res, "Predefinito") == 'S';
        entry.Nome = FieldAsString(res, "Nome");
        const char rule = FieldAsChar(res, "TipoConcatSubject");
        // The rule is stored as a digit character: '2' becomes 2, and anything outside '1' to '3'
        // becomes 0.
        entry.TipoConcatSubject = rule >= '1' && rule <= '3' ? static_cast<std::uint8_t>(rule - '0') : 0;
        entry.Template = FieldAsBytes(res, "Template");
        templates.push_back(std::move(entry));
    }
}

void SalvaEMailTemplates(TMySQLClient* conn, std::int32_t accountID, int kind, const TArEMailTemplate& templates)
{
    SalvaEMailTemplateKinds(conn, accountID, {{kind, templates}});
}

void SalvaEMailTemplateKinds(TMySQLClient* conn, std::int32_t accountID, const std::vector<TTemplateKindSave>& kinds)
{
    // All kinds are checked before the first statement runs, so an invalid one throws with nothing
    // deleted.
    for (const TTemplateKindSave& k : kinds)
        if (!validKind(k.Kind))
            throw EOrvanto("SalvaEMailTemplates: TipoTemplate non valido");
    // Deletes and inserts stand or fall together: an account must never be left without its
    // templates because one insert failed, nor with one kind saved and the next turned away.
    RepeatRefusedChange(conn, [&] {
        // Created inside the lambda, so each run of it has its own transaction and repeats the
        // deletes together with the inserts.
        TMySQLTransaction transaction(conn);
        for (const TTemplateKindSave& k : kinds) {
            // Reply and reply-all share the letter 'R'. A list must not hold both, or the second
            // DELETE would take away the rows just inserted for the first.
            const char letter = orv::templates::KindLetter(k.Kind);
            BXMySQLQuery(conn, "DELETE FROM EMailTemplates WHERE IDAccount = " + sqlInt(accountID) +
                                   " AND Tipo = " + sqlLetter(letter));
            for (const TEMailTemplate& entry : k.Templates) {
                // The value is cut to the range the loader accepts and written in quotes as a
                // character. The entry's ID takes no part in saving.
                const int rule = entry.TipoConcatSubject <= 3 ? entry.TipoConcatSubject : 0;
                BXMySQLQuery(conn, "INSERT INTO EMailTemplates (IDAccount, Tipo, Predefinito, Nome, "
                                   "TipoConcatSubject, Template) VALUES(" +
                                       sqlInt(accountID) + ", " + sqlLetter(letter) + ", " +
                                       sqlFlag(entry.Predefinito) + ", " + sqlText(entry.Nome) + ", '" +
                                       sqlInt(rule) + "', " + sqlText(entry.Template) + ")");
            }
        }
        // Reached only after every kind has been written; an exception on the way leaves the
        // lambda without committing.
        transaction.Commit();
    });
}

AnsiString DefaultTemplateBody(int kind)
{
    if (!validKind(kind))
        return {};
    // The kind is only checked: all valid kinds start with the same text.
    return templateHeader() + defaultHtmlLine() + "\r\n" + closingBoundary();
}

TArEMailTemplate NewAccountTemplates(int kind)
{
    TEMailTemplate entry;
    // The single entry is the default from the start, as account lists require. An invalid kind
    // still gives an entry, but with an empty body.
    entry.ID = -1;
    entry.Nome = "Modello1";
    entry.Predefinito = true;
    entry.TipoConcatSubject = 0;
    entry.Template = DefaultTemplateBody(kind);
    return {entry};
}

namespace orv::templates {

char KindLetter(int kind) noexcept
{
    switch (kind) {
    case TemplateNewMsg:
        return 'N';
    case TemplateReply:
    case TemplateReplyAll:
        return 'R';
    case TemplateForward:
        return 'I';
    default:
        // This is the NUL character, not the digit '0'. The loading and saving functions test the
        // kind first, so it does not get into their SQL.
        return 0;
    }
}

AnsiString KindName(int kind)
{
    switch (kind) {
    case TemplateNewMsg:
        return "Nuovo messaggio";
    case TemplateReply:
        return "Rispondi";
    case TemplateForward:
        return "Inoltra";
    // Reply-all has no name of its own and ends here too; TemplateEditorCaption then shows the
    // template's name alone.
    default:
        return {};
    }
}

const TVLArrayString& SubjectRuleTexts()
{
    // Four texts for the four subject rules, 0 to 3. The list is built on the first call and lives
    // until the program ends, so the returned reference stays valid.
    static const TVLArrayString texts{
        "Utilizza sempre, se presente, l'oggetto passato da altri programmi chiamanti",
        "Utilizza sempre, se presente, l'oggetto del modello",
        "Concatena l'oggetto del modello con quello passato da altri programmi chiamanti",
        "Concatena l'oggetto passato da altri programmi chiamanti con quello del modello",
    };
    return texts;
}

AnsiString TemplateEditorSource(std::string_view templateText)
{
    AnsiString source;
    // Bare HTML is encoded and wrapped in header and closing boundary; a text that already has the
    // multipart header is passed on as it is, since encoding it again would spoil its escapes.
    if (!orv::str::containsText(templateText, "content-type: multipart/alternative"))
        source = templateHeader() + quoteBareHtml(templateText) + "\r\n" + closingBoundary();
    else
        source = AnsiString(templateText);
    // The wrapped form already ends with a line break, so this matters for a complete template
    // stored without one.
    if (!endsWithCrLf(source))
        source += "\r\n";
    return source;
}

AnsiString TemplateDialogCaption(int kind, TEditMode mode)
{
    return "Modelli per \"" + KindName(kind) + "\":" + (mode == TEditMode::Edit ? " modifica" : " inserimento");
}

AnsiString TemplateEditorCaption(int kind, std::string_view name)
{
    const AnsiString kindName = KindName(kind);
    if (kindName.empty())
        return AnsiString(name);
    AnsiString caption = "Modello per \"" + kindName + "\"";
    if (!name.empty())
        caption += ": " + AnsiString(name);
    return caption;
}

AnsiString CheckTemplateName(const TArEMailTemplate& templates, int index, std::string_view name)
{
    const AnsiString trimmed = orv::chars::trim(name);
    if (trimmed.empty())
        return "Il nome è un campo obbligatorio.";
    // The entry at index is left out, so a template may keep its own name. With -1, for a new
    // template, the name is compared with all of them. An empty result means the name is accepted.
    for (std::size_t i = 0; i < templates.size(); ++i)
        if (static_cast<int>(i) != index && orv::chars::sameText1252(orv::chars::trim(templates[i].Nome), trimmed))
            return "Il modello '" + trimmed + "' risulta già presente.";
    return {};
}

int StoreTemplateEntry(TArEMailTemplate& templates, int index, std::string_view name, std::uint8_t subjectRule,
                       const AnsiString& body)
{
    // Any index outside the list means a new entry: -1 with two templates appends a third, and 2
    // is returned.
    if (index < 0 || static_cast<std::size_t>(index) >= templates.size()) {
        templates.emplace_back();
        index = static_cast<int>(templates.size()) - 1;
    }
    // Taken only after the append, which may move the elements and would leave an earlier
    // reference dangling. ID and Predefinito are not touched here.
    TEMailTemplate& entry = templates[static_cast<std::size_t>(index)];
    entry.Nome = orv::chars::trim(name);
    entry.TipoConcatSubject = subjectRule <= 3 ? subjectRule : 0;
    entry.Template = body;
    return index;
}

TDeletePlan PlanTemplateDelete(std::size_t templateCount, const TVLArrayInteger& selectedRows, TListMode mode)
{
    const std::size_t selected = selectedRows.size();
    // Selecting 3 of 3 account templates is refused, 2 of 3 leads to the question. In the other
    // mode the whole list may go. One of the two texts is filled, never both.
    if (mode == TListMode::Account && selected >= templateCount)
        return {"Non si possono eliminare tutti i modelli:\r\nun modello deve sempre essere presente", {}};
    return {{}, orv::grid::DeleteRowsQuestion(selected)};
}

void RemoveTemplateRows(TArEMailTemplate& templates, const TVLArrayInteger& rows, TListMode mode)
{
    // Rows count from 1, so row 1 is templates[0], hence the i + 1 below. The set makes repeated
    // rows harmless and keeps each lookup quick.
    const std::unordered_set<std::int32_t> gone(rows.begin(), rows.end());
    TArEMailTemplate kept;
    kept.reserve(templates.size());
    for (std::size_t i = 0; i < templates.size(); ++i)
        if (!gone.count(static_cast<std::int32_t>(i + 1)))
            kept.push_back(std::move(templates[i]));
    templates = std::move(kept);
    // If the default was among the removed templates, the first one left takes its place, so a
    // non-empty account list has a default.
    if (mode == TListMode::Account && !templates.empty() &&
        std::none_of(templates.begin(), templates.end(), [](const TEMailTemplate& t) { return t.Predefinito; }))
        templates.front().Predefinito = true;
}

AnsiString TemplateRowText(const TEMailTemplate& entry, int kind, TListMode mode)
{
    // The mark is left out only for new messages in the global list.
    const bool showDefault = !(mode == TListMode::Global && kind == TemplateNewMsg);
    return showDefault && entry.Predefinito ? entry.Nome + "    (Predefinito)" : entry.Nome;
}

TListButtons TemplateListButtons(std::size_t count, TListMode mode)
{
    TListButtons buttons;
    buttons.varia = count > 0;
    buttons.predefinito = count > 0;
    // An account must keep one template, so deleting needs at least two, in line with
    // PlanTemplateDelete.
    buttons.elimina = mode == TListMode::Account ? count >= 2 : count >= 1;
    return buttons;
}

bool SetDefaultTemplate(TArEMailTemplate& templates, int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= templates.size())
        return false;
    // False means that nothing changed, both for a bad index and for a template that is already
    // the default.
    if (templates[static_cast<std::size_t>(index)].Predefinito)
        return false;
    // All marks are cleared first, so exactly one template is the default afterwards.
    for (TEMailTemplate& t : templates)
        t.Predefinito = false;
    templates[static_cast<std::size_t>(index)].Predefinito = true;
    return true;
}

} // namespace orv::templates
