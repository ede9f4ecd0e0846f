#pragma once

// The door to the HTML e-mail editor in template mode. The editor lives in the mail subsystem,
// which is built on top of this one: it registers itself here at start, and the template windows
// (and the templates kept in Sistema) reach it only through this interface. Until one is
// registered, templates can be listed, named and deleted, but their bodies cannot be edited.

#include "Errors.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QWidget;
struct TBFSMsg;

// What the editor gives back when the user confirms.
struct TTemplateEditorResult {
    AnsiString To;            // as typed (Windows-1252)
    AnsiString Cc;
    std::string SubjectUtf8;  // as typed
    AnsiString HtmlBody;      // the editor's copy of the record: bodies and their charset
    AnsiString TextBody;
    AnsiString CharSet;
    // Image files the user put into the HTML: they go into the template as related parts.
    std::vector<std::filesystem::path> InsertedImages;
};

class ITemplateEditor {
public:
    virtual ~ITemplateEditor() = default;
    // Opens the editor modally on `msg`, whose MsgRawBody is the template's MIME text, in the
    // in-memory edit kind `editKind` (1 new-message, 2 reply, 4 forward templates; the mail
    // subsystem names its other template kinds). Nothing is stored. Empty when cancelled.
    virtual std::optional<TTemplateEditorResult> EditTemplate(int editKind, const TBFSMsg& msg,
                                                              const AnsiString& caption, QWidget* owner) = 0;
};

namespace orv::templates {

// Registers the editor (not owned); returns the previous one. nullptr: none.
ITemplateEditor* setTemplateEditor(ITemplateEditor* editor) noexcept;
[[nodiscard]] ITemplateEditor* templateEditor() noexcept;

// Whether the typed recipients and subject belong to the template.
enum class TTemplateAddresses { Keep, Take };

// The record after the editor's OK: bodies and charset from the editor; with
// TTemplateAddresses::Take also the trimmed To and Cc, and the subject in the editor's charset
// (MsgSubject) and in UTF-8 (SubjectUtf8).
void ApplyTemplateEditorResult(TBFSMsg& msg, const TTemplateEditorResult& result, TTemplateAddresses addresses);

} // namespace orv::templates
