#include "ContactEditorService.h"

#include "FormEdContatto.h"
#include "qt/TextQt.h"

#include <QLabel>

namespace {

class TContactEditorService : public orv::services::IContactEditor {
public:
    bool EditContatto(const orv::services::TContactEditRequest& request, std::int32_t& contactID,
                      QWidget* owner) override
    {
        if (!request.Edit)
            contactID = -1;
        TFrmEdContatto editor(request.Edit ? 1 : 0, owner, request.GroupID, request.BookID, contactID, request.Kind);
        editor.lbParent->setText(orv::text::fromWin1252(request.ParentLabel));
        for (const orv::services::TContactEditAddress& r : request.Recapiti)
            editor.AddRecapito(r.Side, r.Tipo, r.Predefinito, r.Recapito);
        return editor.exec() == QDialog::Accepted;
    }
};

} // namespace

orv::services::IContactEditor& contactEditorService()
{
    static TContactEditorService service;
    return service;
}
