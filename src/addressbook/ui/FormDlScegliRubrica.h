#pragma once

#include "IBookPicker.h"
#include "FormGeneric.h"
#include "MySqlLayer.h"

#include <cstdint>

class QPushButton;
class QTreeWidget;
class TBXRadioGroup;

// "Scegli Rubrica": a book the current user sees, or a group of one, and the kind of the contact
// about to be created. After OK: IDRubrica (the group's book for a group), IDGruppo (0 for a
// book), TipoContatto (' ' a person, 'X' a company). Confirming without a node does nothing.
class TFrmDlScegliRubrica : public TFrmGenericDialog {
    Q_OBJECT
public:
    explicit TFrmDlScegliRubrica(QWidget* AOwner, TMySQLClient* conn = SharedMySQLClient());
    ~TFrmDlScegliRubrica() override;

    QTreeWidget* TreeRubriche = nullptr;
    TBXRadioGroup* edTipoContatto = nullptr;
    QPushButton* btConferma = nullptr;
    QPushButton* btAnnulla = nullptr;

    std::int32_t IDRubrica = 0;
    std::int32_t IDGruppo = 0;
    char TipoContatto = ' ';

    void btConfermaClick();
};

// The chooser as the programs register it (AppServices::BookPicker), on the shared connection.
[[nodiscard]] orv::services::IBookPicker& BookPickerService();
