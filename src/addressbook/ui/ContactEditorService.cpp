/*
 * Opens the contact editor dialog on behalf of code that knows only the IContactEditor interface.
 * A request is turned into a TFrmEdContatto, then the parent label, any card fields and the
 * addresses are filled in, and only then does the dialog run modally. Texts arrive in Windows-1252
 * and are converted for Qt on the way into the widgets.
 */
#include "ContactEditorService.h"

#include "FormEdContatto.h"
#include "qt/TextQt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

// An empty value means "not given" and leaves what the editor already shows, so a card cannot
// blank a field.
void setIfGiven(QLineEdit* edit, const AnsiString& value)
{
    if (!value.empty())
        edit->setText(orv::text::fromWin1252(value));
}

// On a combo that is not editable, Qt selects the entry with this text and changes nothing when
// there is none.
void setIfGiven(QComboBox* combo, const AnsiString& value)
{
    if (!value.empty())
        combo->setCurrentText(orv::text::fromWin1252(value));
}

// A business card's values, put in before the user sees the editor.
void applyFields(TFrmEdContatto& e, const orv::services::TContactEditRequest::TFields& f)
{
    setIfGiven(e.edTitolo, f.Titolo);
    setIfGiven(e.edRagSoc, f.RagSoc);
    setIfGiven(e.edPrimoNome, f.PrimoNome);
    setIfGiven(e.edSecondoNome, f.SecondoNome);
    setIfGiven(e.edSuffisso, f.Suffisso);
    if (!f.Nome.empty()) {
        e.edNome->setText(orv::text::fromWin1252(f.Nome));
        // A given name also puts this combo on its first entry; a combo without entries is left
        // alone.
        if (e.edMostraComeTipo->count() > 0)
            e.edMostraComeTipo->setCurrentIndex(0);
    }
    setIfGiven(e.edAlias, f.Alias);
    setIfGiven(e.edVia, f.Via);
    setIfGiven(e.edLocalita, f.Localita);
    setIfGiven(e.edCAP, f.CAP);
    setIfGiven(e.edProvincia, f.Provincia);
    setIfGiven(e.edNazione, f.Nazione);
    setIfGiven(e.edViaSoc, f.ViaSoc);
    setIfGiven(e.edLocalitaSoc, f.LocalitaSoc);
    setIfGiven(e.edCAPSoc, f.CAPSoc);
    setIfGiven(e.edProvinciaSoc, f.ProvinciaSoc);
    setIfGiven(e.edNazioneSoc, f.NazioneSoc);
    setIfGiven(e.edUfficio, f.Ufficio);
    if (!f.NomeSocieta.empty()) {
        e.edNomeSocieta->setText(orv::text::fromWin1252(f.NomeSocieta));
        // A company name given as text goes with this box unchecked; without one the box keeps its
        // state.
        e.edUsaContattoEsistente->setChecked(false);
    }
    setIfGiven(e.edDipartimento, f.Dipartimento);
    setIfGiven(e.edPosizione, f.Posizione);
    setIfGiven(e.edProfessione, f.Professione);
    if (!f.Note.empty())
        e.edNote->setPlainText(orv::text::fromWin1252(f.Note));
}

class TContactEditorService : public orv::services::IContactEditor {
public:
    bool EditContatto(const orv::services::TContactEditRequest& request, std::int32_t& contactID,
                      QWidget* owner) override
    {
        // For a new contact, whatever ID the caller passed is replaced before the editor receives
        // it.
        if (!request.Edit)
            contactID = -1;
        TFrmEdContatto editor(request.Edit ? 1 : 0, owner, request.GroupID, request.BookID, contactID, request.Kind);
        editor.lbParent->setText(orv::text::fromWin1252(request.ParentLabel));
        if (request.Fields)
            applyFields(editor, *request.Fields);
        for (const orv::services::TContactEditAddress& r : request.Recapiti)
            editor.AddRecapito(r.Side, r.Tipo, r.Predefinito, r.Recapito);
        return editor.exec() == QDialog::Accepted;
    }
};

} // namespace

orv::services::IContactEditor& contactEditorService()
{
    // Created at the first call and kept until the program ends; it has no fields, so callers can
    // share it, and they must not delete it.
    static TContactEditorService service;
    return service;
}
