#pragma once

#include <QLineEdit>

// The subject field of the e-mail editor. It holds Unicode text: the editor converts it to the
// message's charset only when it collects the message, so no character is lost while editing.
class TBXTntEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TBXTntEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}
};
