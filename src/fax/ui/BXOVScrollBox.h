#pragma once

#include <QScrollArea>

#include <functional>

class QKeyEvent;

// A scroll area that takes the keyboard: it keeps the focus on Tab-free keys and hands every key
// press and release to its owner's handlers first (a handler that returns true has dealt with it),
// so the arrow and page keys scroll it or turn pages wherever it stands.
class TBXOVScrollBox : public QScrollArea {
    Q_OBJECT
public:
    explicit TBXOVScrollBox(QWidget* parent);

    std::function<bool(QKeyEvent*)> OnKeyDown;
    std::function<bool(QKeyEvent*)> OnKeyUp;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
};
