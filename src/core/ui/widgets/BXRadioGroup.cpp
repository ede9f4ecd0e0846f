/*
 * Builds a radio button for each item and keeps the choice only in the buttons' checked state,
 * which the exclusive group reads back as an index.
 */
#include "BXRadioGroup.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

TBXRadioGroup::TBXRadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent), m_group(new QButtonGroup(this))
{
    auto* layout = new QVBoxLayout(this);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items.at(i), this);
        // The position doubles as the group id, so checkedId() gives the item index directly, or
        // -1 with none checked.
        m_group->addButton(button, i);
        m_buttons.append(button);
        layout->addWidget(button);
    }
    layout->addStretch();
}

int TBXRadioGroup::ItemIndex() const
{
    return m_group->checkedId();
}

void TBXRadioGroup::SetItemIndex(int index)
{
    if (index >= 0 && index < m_buttons.size()) {
        m_buttons.at(index)->setChecked(true);
        return;
    }
    // An exclusive group never lets its last checked button go; it is unchecked outside it.
    m_group->setExclusive(false);
    for (QRadioButton* button : m_buttons)
        button->setChecked(false);
    // Exclusive again, so the next checked button unchecks the previous one.
    m_group->setExclusive(true);
}
