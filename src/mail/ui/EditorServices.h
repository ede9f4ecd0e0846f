#pragma once

#include "IMsgEditor.h"
#include "TemplateEditor.h"

#include <QPointer>

#include <vector>

class TFrmDHTMLEd;

// The e-mail editor as the core and the main window reach it: stored messages and ".eml" files
// open in the editor window (editable unless read-only or without the right to change them),
// composing requests open it on a new message, template texts are edited in its template modes.
class TMsgEditorService final : public orv::services::IMsgEditor {
public:
    orv::services::TEditorCloseReport ShowModal(const orv::services::TMsgEditorRequest& request, QWidget* owner) override;
    void OpenModeless(const orv::services::TMsgEditorRequest& request, QWidget* owner) override;
    void CloseEditors() override;
    [[nodiscard]] bool SettleEditorsBeforeLogin() override;

private:
    std::vector<QPointer<TFrmDHTMLEd>> m_open;
};

// The editor in template mode (1, 2, 4 message templates; 7 automatic reply; 8, 9 delivery-note and
// invoice templates), modal over `owner`.
class TTemplateEditorService final : public ITemplateEditor {
public:
    std::optional<TTemplateEditorResult> EditTemplate(int editKind, const TBFSMsg& msg, const AnsiString& caption,
                                                      QWidget* owner) override;
};
