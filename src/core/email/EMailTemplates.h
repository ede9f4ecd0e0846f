#pragma once

// E-mail templates: the named MIME messages an account (or, with account 0, every account) starts
// new messages, replies and forwards from. Reading and saving the rows of EMailTemplates, the body
// a new template gets, and the rules of the template dialog and of the template lists that the
// account editor and the global templates window share.

#include "Errors.h"
#include "VLArrays.h"

#include <cstdint>
#include <string_view>
#include <vector>

class TMySQLClient;

// One template of an account and kind.
struct TEMailTemplate {
    std::int32_t ID = -1;               // the row's ID_AUTO; -1 until stored
    bool Predefinito = false;           // the default of its account and kind
    AnsiString Nome;                    // shown in lists; unique in a list, case ignored
    std::uint8_t TipoConcatSubject = 0; // 0..3: how a new message's subject meets a caller's
    AnsiString Template;                // the template as a MIME message
};
using TArEMailTemplate = std::vector<TEMailTemplate>;

// Template kinds. Replies to all share the reply templates.
inline constexpr int TemplateNewMsg = 1;
inline constexpr int TemplateReply = 2;
inline constexpr int TemplateReplyAll = 3;
inline constexpr int TemplateForward = 4;

// The templates of `accountID` (0: the global ones) and `kind`, the default first, then in order of
// creation. A kind outside 1..4 leaves `templates` untouched.
void LeggiEMailTemplates(TMySQLClient* conn, std::int32_t accountID, int kind, TArEMailTemplate& templates);

// Replaces the stored templates of `accountID` and `kind` with `templates`, in array order, in one
// transaction: on failure the old rows stay and the error propagates. A kind outside 1..4 raises
// "SalvaEMailTemplates: TipoTemplate non valido" before anything is touched.
// A change the server turns away is repeated (RepeatRefusedChange); inside the caller's transaction
// it is the caller's to repeat.
void SalvaEMailTemplates(TMySQLClient* conn, std::int32_t accountID, int kind, const TArEMailTemplate& templates);

// The templates of one kind that a window saves.
struct TTemplateKindSave {
    int Kind = TemplateNewMsg;
    TArEMailTemplate Templates;
};

// Replaces the stored templates of every kind in `kinds` for `accountID`, all in one transaction
// (joining the caller's), repeated as SalvaEMailTemplates is: either every kind is written or none.
// A refusal that outlasts the repeats raises EMySqlRefused.
void SalvaEMailTemplateKinds(TMySQLClient* conn, std::int32_t accountID, const std::vector<TTemplateKindSave>& kinds);

// The body of a new template of `kind` (CR LF lines); empty for a kind outside 1..4.
[[nodiscard]] AnsiString DefaultTemplateBody(int kind);

// What a new account gets for `kind`: one default template "Modello1" with the default body.
[[nodiscard]] TArEMailTemplate NewAccountTemplates(int kind);

namespace orv::templates {

inline constexpr std::size_t MaxNameLength = 50;
// The boundary of every template's "multipart/alternative" body.
inline constexpr std::string_view Boundary = "=_NextPart_7qpzmwuebtlchs4ovkrgxa";

// The letter of `kind` in EMailTemplates.Tipo; 0 for a kind outside 1..4.
[[nodiscard]] char KindLetter(int kind) noexcept;
// "Nuovo messaggio", "Rispondi" or "Inoltra"; empty for replies to all and other kinds.
[[nodiscard]] AnsiString KindName(int kind);

// The texts of the subject rules, in the order of their values 0..3.
[[nodiscard]] const TVLArrayString& SubjectRuleTexts();

// The source the HTML editor opens for a stored template text: a text without a
// "multipart/alternative" header is bare HTML and goes, quoted-printable, between the default
// headers and the closing boundary; a text not ending in CR LF gets one.
[[nodiscard]] AnsiString TemplateEditorSource(std::string_view templateText);

// --- Template dialog ------------------------------------------------------------------------------

enum class TEditMode { Insert, Edit };

// "Modelli per "<kind name>": modifica" / " inserimento".
[[nodiscard]] AnsiString TemplateDialogCaption(int kind, TEditMode mode);
// The HTML editor's caption: "Modello per "<kind name>"" with ": <name>" when a name is given;
// for a kind without a name, the name alone.
[[nodiscard]] AnsiString TemplateEditorCaption(int kind, std::string_view name);

// The message for a name the dialog refuses; empty when the trimmed name may be stored at
// `index` (-1 for a new entry).
[[nodiscard]] AnsiString CheckTemplateName(const TArEMailTemplate& templates, int index, std::string_view name);

// Stores a checked entry: a new one (index -1) is appended (ID -1, not the default). Sets the
// trimmed name, the subject rule and the body; returns the entry's index.
int StoreTemplateEntry(TArEMailTemplate& templates, int index, std::string_view name, std::uint8_t subjectRule,
                       const AnsiString& body);

// --- Template lists -------------------------------------------------------------------------------

// The account editor keeps at least one template of each kind, one of them the default; the global
// templates window may empty its lists.
enum class TListMode { Account, Global };

// What deleting the selected rows (grid rows, counted from 1) asks before it goes ahead.
struct TDeletePlan {
    AnsiString refusal;   // non-empty: shown as an error, nothing is deleted
    AnsiString question;  // otherwise the confirmation to ask
};
[[nodiscard]] TDeletePlan PlanTemplateDelete(std::size_t templateCount, const TVLArrayInteger& selectedRows,
                                             TListMode mode);
// Keeps the templates whose row is not in `rows`, in their order; in account mode the first one
// kept becomes the default when none of them is.
void RemoveTemplateRows(TArEMailTemplate& templates, const TVLArrayInteger& rows, TListMode mode);

// The row text of a template in the list of `kind`.
[[nodiscard]] AnsiString TemplateRowText(const TEMailTemplate& entry, int kind, TListMode mode);

// The buttons of a list over `count` templates.
struct TListButtons {
    bool varia = false;
    bool elimina = false;
    bool predefinito = false;
};
[[nodiscard]] TListButtons TemplateListButtons(std::size_t count, TListMode mode);

// Makes `index` the only default; false when it already was (nothing changes).
bool SetDefaultTemplate(TArEMailTemplate& templates, int index);

} // namespace orv::templates
