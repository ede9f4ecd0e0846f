#include "TemplateBody.h"

#include "AppMessageBox.h"
#include "BFSMsg.h"
#include "EMailTemplates.h"
#include "IdMessage.h"
#include "MySqlLayer.h"
#include "OutgoingMail.h"
#include "TemplateEditor.h"

bool EditTemplateBody(const AnsiString& Nome, AnsiString& Template, int TipoTemplate, QWidget* Owner)
{
    AnsiString source = orv::templates::TemplateEditorSource(Template);
    if (!EditTemplateSource(orv::templates::TemplateEditorCaption(TipoTemplate, Nome), source, TipoTemplate,
                            TipoTemplate == TemplateNewMsg ? orv::templates::TTemplateAddresses::Take
                                                           : orv::templates::TTemplateAddresses::Keep,
                            Owner))
        return false;
    Template = std::move(source);
    return true;
}

bool EditTemplateSource(const AnsiString& Caption, AnsiString& Template, int EditKind,
                        orv::templates::TTemplateAddresses addresses, QWidget* Owner)
{
    ITemplateEditor* editor = orv::templates::templateEditor();
    if (!editor)
        return false;
    TBFSMsg msg;
    msg.MsgRawBody = Template;
    const std::optional<TTemplateEditorResult> result = editor->EditTemplate(EditKind, msg, Caption, Owner);
    if (!result)
        return false;
    orv::templates::ApplyTemplateEditorResult(msg, *result, addresses);
    TOutgoingMailContext context;
    context.Conn = SharedMySQLClient();
    context.InsertedImages = result->InsertedImages;
    TIdMessage idMsg;
    // A plain-text template too is stored as a "multipart/alternative", which is how a template
    // text is told from a bare one when a message is prepared.
    idMsg.LoneTextForm = TIdMessage::TLoneTextForm::InAlternative;
    AnsiString warning;
    BFSMsgToIdMessage(idMsg, nullptr, 0, msg, warning, false, context);
    Template = msg.Msg;
    // The template is kept without the images that could not be attached; the user is told.
    if (!warning.empty())
        AppMessageBox(warning, MsgBoxFlags::Warning, Owner);
    return true;
}
