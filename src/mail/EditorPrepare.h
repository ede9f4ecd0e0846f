#pragma once

#include "DateTime.h"
#include "EMailTemplates.h"
#include "Errors.h"

#include <cstdint>
#include <functional>
#include <optional>

class TIdMessage;
class TMySQLClient;
struct TBFSMsg;

// The message the e-mail editor opens: the sending account's fields, the template chosen, and for
// replies and forwards the subject, recipients, quote and attachments of the message answered.

// Picks one template out of a list for the user; the editor shows the template choice dialog.
class TTemplateChooser {
public:
    virtual ~TTemplateChooser() = default;
    // The index of the template chosen in `templates` (two or more) for `editKind`; nothing when
    // the user cancels.
    [[nodiscard]] virtual std::optional<std::size_t> choose(int editKind, const TArEMailTemplate& templates) = 0;
};

// The template of a new message, reply or forward and how its subject meets the caller's.
struct TChosenTemplate {
    AnsiString Template;            // empty when the account and kind have none
    std::uint8_t SubjectMode = 0;   // TipoConcatSubject 0..3
};

// The templates of `accountID` for `editKind` (1 new message, 2 reply, 3 reply to all, 4 forward;
// other kinds have none), the default first, then, unless GNoGlobalTemplates is set, the global
// ones with " (globale)" after their names. The first is taken; with two or more and without
// OnlyDefaultTemplate `chooser` asks the user. Nothing when the user cancels.
[[nodiscard]] std::optional<TChosenTemplate> ChooseTemplate(TMySQLClient* conn, std::int32_t accountID, int editKind,
                                                            TTemplateChooser& chooser);

// What the preparation needs besides the messages.
struct TEditorPreparation {
    TMySQLClient* conn = nullptr;
    // Asks the user which template; without one the default is taken.
    TTemplateChooser* chooser = nullptr;
    // The clock template dates and times come from; without one the database server's, so that
    // every workstation writes the same day.
    std::function<TDateTime()> now;
    // When given, keeps the inner message of an unwrapped certified envelope, so that the files its
    // HTML body shows stay on disk while the editor shows the quote.
    TIdMessage* innerMsg = nullptr;
};

// The case-file links of the message the editor stores.
struct TCaseLinks {
    AnsiString IDDB;
    AnsiString IDPra;
    AnsiString IDLQ;
};

// Prepares the editor's message `msg` for edit kind `editKind` (0 unchanged, 1 new message, 2 reply,
// 3 reply to all, 4 forward, 5 new draft, 6 from a draft, 7 automatic-reply text, 8 delivery note,
// 9 invoice) from the message answered: `source` (its record, or null) parsed in `sourceMsg`.
// `msg` comes in with its account, the recipients, subject and text the caller wants and leaves
// ready for the editor. The caller's text goes before the caret marker of the template, as text.
// A certified envelope answered or forwarded is replaced by the message inside it: `sourceID`
// becomes 0 and `innerSource` takes that message's MIME text. `scratch` decodes a stored template
// and keeps the files it refers to. False only when the user cancels the template choice.
[[nodiscard]] bool PrepareEditorMessage(const TEditorPreparation& prep, TIdMessage& sourceMsg, TIdMessage& scratch,
                                        const TBFSMsg* source, TCaseLinks& links, int editKind,
                                        AnsiString& innerSource, std::int32_t& sourceID, TBFSMsg& msg);
