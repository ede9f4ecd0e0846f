#pragma once

// The question whether Orvanto becomes the default e-mail program.

class QWidget;

namespace orv::services {

// "Imposta e-mail client predefinito".
struct TMailClientAnswer {
    bool Register = false;    // OK
    bool NoRepeat = false;    // edNoRepeatQuestion ticked
};

class IMailClientQuestion {
public:
    virtual ~IMailClientQuestion() = default;
    virtual TMailClientAnswer AskMailClientDefault(QWidget* owner) = 0;
};

} // namespace orv::services
