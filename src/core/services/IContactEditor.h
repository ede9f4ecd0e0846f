#pragma once

// The contact editor, opened on a new or stored contact of an address book.

#include "AnsiString.h"

#include <cstdint>
#include <optional>
#include <vector>

class QWidget;

namespace orv::services {

// A delivery address the caller hands the contact editor before it shows (a sender's address, a
// vCard's numbers): side ' ' the contact's own, 'X' the company's; Tipo as Recapiti.Tipo.
struct TContactEditAddress {
    char Side = ' ';
    int Tipo = 0;
    bool Predefinito = false;
    AnsiString Recapito;
};

// What the contact editor opens on.
struct TContactEditRequest {
    bool Edit = false;            // edit the contact given; else create one in the book and group
    std::int32_t BookID = 0;
    std::int32_t GroupID = 0;     // 0: directly in the book
    char Kind = ' ';              // a new contact's kind: ' ' person, 'X' company
    AnsiString ParentLabel;       // the line above the tabs ("Contatto del gruppo \"...\"")
    std::vector<TContactEditAddress> Recapiti;
    // Field values a new contact starts with (a business card's): the fields named after the
    // editor's controls; an empty text leaves the control as it is.
    struct TFields {
        AnsiString Titolo, RagSoc, PrimoNome, SecondoNome, Suffisso, Nome, Alias;
        AnsiString Via, Localita, CAP, Provincia, Nazione;
        AnsiString ViaSoc, LocalitaSoc, CAPSoc, ProvinciaSoc, NazioneSoc, Ufficio;
        AnsiString NomeSocieta, Dipartimento, Posizione, Professione, Note;
    };
    std::optional<TFields> Fields;
};

class IContactEditor {
public:
    virtual ~IContactEditor() = default;
    // The contact editor, modal; true when the contact was saved. `contactID` is the contact to
    // edit (-1 for a new one); afterwards it holds the new contact's ID, or -1 when the contact was
    // found deleted by another user (the caller refreshes its list then).
    virtual bool EditContatto(const TContactEditRequest& request, std::int32_t& contactID, QWidget* owner) = 0;
};

} // namespace orv::services
