#include "CsvSeparatorControls.h"

#include "AppMessageBox.h"
#include "BXRadioGroup.h"
#include "CsvContacts.h"
#include "NamedControls.h"
#include "qt/TextQt.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

namespace orv::csvui {

TBXRadioGroup* separatorGroup(QWidget* parent, QLineEdit*& edSeparaChar)
{
    auto* group = new TBXRadioGroup(QStringLiteral(" Valori separati da "),
                                    {QStringLiteral("tabulazione"), QStringLiteral("virgola"),
                                     QStringLiteral("punto e virgola"), QStringLiteral("spazio"),
                                     QStringLiteral("altro")},
                                    parent);
    group->setObjectName(QStringLiteral("rgSeparaChar"));
    group->SetItemIndex(2);
    edSeparaChar = new QLineEdit(QStringLiteral("-"), parent);
    edSeparaChar->setObjectName(QStringLiteral("edSeparaChar"));
    edSeparaChar->setMaxLength(1);
    edSeparaChar->setEnabled(false);
    orv::ui::keepCharsVisible(edSeparaChar, 2);
    QLineEdit* edit = edSeparaChar;
    QObject::connect(group->Button(SeparatoreAltro), &QRadioButton::toggled, edit, &QLineEdit::setEnabled);
    return group;
}

QComboBox* qualifierList(QWidget* parent, const QString& blankChoice, int chosen)
{
    auto* list = new QComboBox(parent);
    list->setObjectName(QStringLiteral("edQualificaTesto"));
    list->addItems({QStringLiteral("\""), QStringLiteral("'"), blankChoice});
    list->setCurrentIndex(chosen);
    return list;
}

char chosenQualifier(const QComboBox* list)
{
    switch (list->currentIndex()) {
    case 0: return '"';
    case 1: return '\'';
    default: return CsvNessunQualificatore;
    }
}

bool chosenSeparator(const TBXRadioGroup* group, const QLineEdit* edSeparaChar, char qualifier, char& separator,
                     AnsiString& error)
{
    switch (group->ItemIndex()) {
    case 0: separator = '\t'; return true;
    case 1: separator = ','; return true;
    case 3: separator = ' '; return true;
    case SeparatoreAltro: break;
    default: separator = ';'; return true;
    }
    const AnsiString typed = orv::text::toWin1252(edSeparaChar->text().trimmed());
    if (typed.empty()) {
        error = "Specificare un carattere separatore";
        return false;
    }
    if (typed.front() == qualifier) {
        error = "Carattere separatore coincidente con il qualificatore di testo";
        return false;
    }
    separator = typed.front();
    return true;
}

bool confirmedSeparator(QWidget* owner, const TBXRadioGroup* group, QLineEdit* edSeparaChar, char qualifier,
                        char& separator)
{
    AnsiString error;
    if (chosenSeparator(group, edSeparaChar, qualifier, separator, error))
        return true;
    AppMessageBox(error, MsgBoxFlags::Error, owner);
    edSeparaChar->setFocus();
    return false;
}

} // namespace orv::csvui
