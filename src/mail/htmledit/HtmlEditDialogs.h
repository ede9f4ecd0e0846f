#pragma once

// The dialogs of the control's prompting commands (find, font, hyperlink, image) and the
// interface through which the control asks them, so that tests can answer in their place.

#include "BXDialogs.h"
#include "FormGeneric.h"

#include <QString>

#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orv::htmledit {

struct FindChoice {
    QString text;
    bool matchCase = false;
};

struct FontChoice {
    QString name;        // empty: unchanged
    int size = 0;        // HTML size 1-7; 0: unchanged
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

struct ImageChoice {
    QString file;
    QString alternateText;
};

// What the prompting commands ask the user; nothing when the user cancels.
class HtmlEditPrompts {
public:
    virtual ~HtmlEditPrompts() = default;
    virtual std::optional<FindChoice> askFind(QWidget* parent, const FindChoice& last) = 0;
    virtual std::optional<FontChoice> askFont(QWidget* parent, const FontChoice& current) = 0;
    // The link's address; an empty one takes the link away.
    virtual std::optional<QString> askHyperlink(QWidget* parent, const QString& current) = 0;
    virtual std::optional<ImageChoice> askImage(QWidget* parent, const ImageChoice& current) = 0;
};

// The prompts as our dialogs (the font one as the system's font dialog).
class DialogPrompts : public HtmlEditPrompts {
public:
    std::optional<FindChoice> askFind(QWidget* parent, const FindChoice& last) override;
    std::optional<FontChoice> askFont(QWidget* parent, const FontChoice& current) override;
    std::optional<QString> askHyperlink(QWidget* parent, const QString& current) override;
    std::optional<ImageChoice> askImage(QWidget* parent, const ImageChoice& current) override;
};

} // namespace orv::htmledit

// "Trova": the text to search and whether case matters.
class TFrmHtmlFind : public TFrmGenericDialog {
    Q_OBJECT
public:
    explicit TFrmHtmlFind(QWidget* AOwner = nullptr);

    QLabel* lbFind = nullptr;
    QLineEdit* edFind = nullptr;
    QCheckBox* cbMatchCase = nullptr;
    QPushButton* btTrova = nullptr;
    QPushButton* btAnnulla = nullptr;
};

// "Collegamento ipertestuale": the address of the link.
class TFrmHtmlLink : public TFrmGenericDialog {
    Q_OBJECT
public:
    explicit TFrmHtmlLink(QWidget* AOwner = nullptr);

    QLabel* lbUrl = nullptr;
    QLineEdit* edUrl = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btAnnulla = nullptr;
};

// "Immagine": a picture file and its alternate text. OK needs a readable picture.
class TFrmHtmlImage : public TFrmGenericDialog {
    Q_OBJECT
public:
    explicit TFrmHtmlImage(QWidget* AOwner = nullptr);

    QLabel* lbFile = nullptr;
    QLineEdit* edFile = nullptr;
    QPushButton* btSfoglia = nullptr;
    QLabel* lbAlt = nullptr;
    QLineEdit* edAlt = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btAnnulla = nullptr;

    void btSfogliaClick();
    void btOKClick();

private:
    TBXOpenDialog m_openDialog;
};
