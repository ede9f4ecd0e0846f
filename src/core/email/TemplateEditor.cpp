/*
 * Holds the one registered template editor as a plain pointer, which must outlive its
 * registration, and copies the result of an edit into a message record.
 */
#include "TemplateEditor.h"

#include "BFSMsg.h"
#include "Charsets.h"
#include "SharedHelpers.h"

namespace {
ITemplateEditor* registeredEditor = nullptr;
} // namespace

namespace orv::templates {

// Returning the previous editor lets a caller put it back later.
ITemplateEditor* setTemplateEditor(ITemplateEditor* editor) noexcept
{
    ITemplateEditor* previous = registeredEditor;
    registeredEditor = editor;
    return previous;
}

ITemplateEditor* templateEditor() noexcept
{
    return registeredEditor;
}

void ApplyTemplateEditorResult(TBFSMsg& msg, const TTemplateEditorResult& result, TTemplateAddresses addresses)
{
    msg.HtmlBody = result.HtmlBody;
    msg.TextBody = result.TextBody;
    // Set before the subject is converted below, which reads the charset from the record.
    msg.CharSet = result.CharSet;
    if (addresses != TTemplateAddresses::Take)
        return;
    msg.MsgTo = orv::chars::trim(result.To);
    msg.MsgCc = orv::chars::trim(result.Cc);
    // A record without a charset is in the program's own code page.
    const std::string_view charset = msg.CharSet.empty() ? orv::mime::DefaultCharset().Name : msg.CharSet;
    msg.MsgSubject = orv::mime::ConvertCharset(result.SubjectUtf8, "UTF-8", charset);
    msg.SubjectUtf8 = result.SubjectUtf8;
}

} // namespace orv::templates
