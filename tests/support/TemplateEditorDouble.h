#pragma once

#include "BFSMsg.h"
#include "TemplateEditor.h"

#include <optional>
#include <vector>

// Stands in for the HTML editor while it lives: records what it was opened on and answers with
// `answer` (cancel while that is empty).
class TemplateEditorDouble : public ITemplateEditor {
public:
    struct Call {
        int editKind;
        AnsiString caption;
        AnsiString rawBody;
        QWidget* owner;
    };

    TemplateEditorDouble() : m_previous(orv::templates::setTemplateEditor(this)) {}
    ~TemplateEditorDouble() override { orv::templates::setTemplateEditor(m_previous); }
    TemplateEditorDouble(const TemplateEditorDouble&) = delete;
    TemplateEditorDouble& operator=(const TemplateEditorDouble&) = delete;

    std::optional<TTemplateEditorResult> EditTemplate(int editKind, const TBFSMsg& msg, const AnsiString& caption,
                                                      QWidget* owner) override
    {
        calls.push_back({editKind, caption, msg.MsgRawBody, owner});
        return answer;
    }

    std::optional<TTemplateEditorResult> answer;
    std::vector<Call> calls;

private:
    ITemplateEditor* m_previous;
};
