#pragma once

#include <QGroupBox>
#include <QList>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

// A framed group of mutually exclusive choices read by position: -1 while none is chosen. The
// buttons are stacked in the given order, which is also their tab and arrow-key order.
class TBXRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TBXRadioGroup(const QString& caption, const QStringList& items, QWidget* parent = nullptr);

    [[nodiscard]] int ItemIndex() const;
    // -1 (or any index outside the items) leaves every button unchecked.
    void SetItemIndex(int index);
    [[nodiscard]] QRadioButton* Button(int index) const { return m_buttons.value(index); }
    [[nodiscard]] int Count() const { return static_cast<int>(m_buttons.size()); }

private:
    QButtonGroup* m_group = nullptr;
    QList<QRadioButton*> m_buttons;
};
