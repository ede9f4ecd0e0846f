#pragma once

#include "FormGeneric.h"
#include "MySqlLayer.h"
#include "RubricaEditing.h"

#include <cstdint>

class QCheckBox;
class QPushButton;
class TBXVLStringGrid;
struct TArExtRub;

// One e-mail address, fax or mobile number of one contact ("Scegli indirizzo e-mail del contatto";
// the caller appends the contact's name). The contact is `IDContatto` of the database with
// `IDExtRub` -1, else row `IDContatto` of external book `IDExtRub` of `ExtRub`. The caller's
// `Recapito` preselects the row with that address (ignoring case) and is cleared; after OK it holds
// the chosen address and NotaNome the note to add to the name when edAddNote was ticked. The caller
// shows edUseRecapPredef when several contacts are being resolved.
class TFrmScegliRecapitoContatto : public TFrmGenericDialog {
    Q_OBJECT
public:
    TFrmScegliRecapitoContatto(int IDExtRub, QWidget* AOwner, int Tipo, const AnsiString& NomeSocieta,
                               std::int32_t IDSocieta, AnsiString& Recapito, char TipoContatto,
                               std::int32_t IDContatto, TArExtRub* ExtRub, TMySQLClient* conn = SharedMySQLClient());

    TBXVLStringGrid* grEmail = nullptr;
    QCheckBox* edAddNote = nullptr;
    QCheckBox* edUseRecapPredef = nullptr;
    QPushButton* btConferma = nullptr;
    QPushButton* btAnnulla = nullptr;

    AnsiString NotaNome;   // after OK: the note for the name, or empty

    void btConfermaClick();

private:
    AnsiString& m_recapito;
    TSceltaRecapito m_scelta;
};
