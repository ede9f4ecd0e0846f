#pragma once

#include <QLayout>
#include <QList>

// A bar of controls laid out left to right that wraps onto further lines when the window is
// narrower than the whole row (a small screen, a large font or scale), so that no control is
// squeezed below the room its text needs. Reading and Tab order stay left to right, top to bottom.
class TFlowBar : public QLayout {
public:
    explicit TFlowBar(QWidget* parent, int spacing);
    ~TFlowBar() override;

    void addItem(QLayoutItem* item) override;
    [[nodiscard]] int count() const override;
    [[nodiscard]] QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    [[nodiscard]] Qt::Orientations expandingDirections() const override;
    [[nodiscard]] bool hasHeightForWidth() const override;
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize minimumSize() const override;
    [[nodiscard]] QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items within `rect` (only measures when `place` is false); the height used.
    int arrange(const QRect& rect, bool place) const;

    QList<QLayoutItem*> m_items;
    int m_spacing;
};
