/*
 * Drives the mail editor's small dialogs and the raw message viewer by key and mouse, and checks
 * what a user would notice: captions, Tab order, accelerators, room for texts, preselections and
 * results. The dialogs in the parameter table go through the same shared checks, and separate
 * tests cover the template chooser, the background picture and the viewer. Checks that type or
 * follow the focus start from the widget holding it, so showActive has to run before them. Error
 * boxes are caught by a recorder, which lets a test read their text and confirm that the dialog
 * stayed open.
 */
#include "BXRadioGroup.h"
#include "EMailTemplates.h"
#include "FormBgImmagine.h"
#include "FormChangeTextFormat.h"
#include "FormDlInsertTextHTML.h"
#include "FormDlMsgOpenAttach.h"
#include "FormDlParagraph.h"
#include "FormDlScegliTemplate.h"
#include "FormViewRawEMail.h"

#include "MessageBoxRecorder.h"
#include "TempHome.h"
#include "TextQt.h"
#include "Waits.h"
#include "WindowDriving.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

using orv::test::child;
using orv::test::waitUntil;

namespace {

// Shows a window and waits until it has the keyboard.
void showActive(QWidget& window)
{
    window.show();
    window.activateWindow();
    // Activation may arrive some time after show(). Both conditions matter, because the tests send
    // keys to QApplication::focusWidget(), which is null until a widget has the focus.
    ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow() && QApplication::focusWidget(); }));
}

// Falls back from the object name to the button text and then to the class name. That is why
// unnamed radio buttons stand in the expected chains by their caption, with the "&" still in it.
QString nameOf(const QWidget* w)
{
    if (!w)
        return QStringLiteral("<none>");
    if (!w->objectName().isEmpty())
        return w->objectName();
    if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    return QString::fromLatin1(w->metaObject()->className());
}

// The widgets Tab visits from the first focus, until it comes back.
QStringList tabChain(QWidget& window)
{
    QStringList chain;
    QWidget* first = QApplication::focusWidget();
    // The limit of 40 ends the loop when Tab gets caught among later widgets and does not return
    // to the first; the overlong chain then fails the comparison instead of hanging the test.
    for (int i = 0; i < 40; ++i) {
        // Recorded before the key press, so the first widget is listed once and not again when the
        // focus comes back to it.
        chain.append(nameOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() == first || !window.isAncestorOf(QApplication::focusWidget()))
            break;
    }
    return chain;
}

// The accelerator letters of the window's buttons, group titles and buddy labels, with the texts
// that carry them; a label without buddy may not show a "&".
std::multiset<QChar> accelerators(QWidget& window, QStringList& badLabels)
{
    // A multiset keeps repeated letters, so a count above one reveals a clash. Letters are stored
    // in lower case, which makes "&S" and "&s" the same key.
    std::multiset<QChar> letters;
    auto add = [&](const QString& text) {
        // "&Salva" yields s, while "A && B" yields nothing: a doubled "&" stands for the character
        // itself, and the extra step below skips its second half. Stopping one short of the end
        // leaves out a trailing "&", which marks no letter.
        for (int i = 0; i + 1 < text.size(); ++i) {
            if (text.at(i) != u'&')
                continue;
            if (text.at(i + 1) != u'&')
                letters.insert(text.at(i + 1).toLower());
            ++i;
        }
    };
    for (auto* b : window.findChildren<QAbstractButton*>())
        add(b->text());
    for (auto* g : window.findChildren<QGroupBox*>())
        add(g->title());
    for (auto* l : window.findChildren<QLabel*>()) {
        // Qt treats "&" in a label as a marker only when there is a buddy to receive the focus;
        // otherwise the character itself is drawn, so the text is reported as bad. Labels set to
        // plain text are exempt and may contain one.
        if (l->buddy())
            add(l->text());
        else if (l->textFormat() != Qt::PlainText && l->text().contains(u'&'))
            badLabels.append(l->text());
    }
    return letters;
}

// No text is cut: every button, label and group title gets at least the room its text asks for.
void expectNothingCut(QWidget& window)
{
    // Brings the window to the size its layout asks for with the current font, so the widths below
    // are not left over from an earlier size.
    window.adjustSize();
    for (auto* w : window.findChildren<QWidget*>()) {
        const auto* label = qobject_cast<QLabel*>(w);
        // Hidden widgets take no room in the layout, and a label with word wrap may be narrower
        // than its text because it grows downwards.
        if (!w->isVisible() || (label && label->wordWrap()))
            continue;
        if (qobject_cast<QAbstractButton*>(w) || label || qobject_cast<QGroupBox*>(w)) {
            EXPECT_GE(w->width(), w->minimumSizeHint().width()) << nameOf(w).toStdString();
        }
    }
}

// One row of the shared checks. The factory must return a new heap object without another owner,
// since the tests take it into a unique_ptr.
struct DialogCase {
    // Becomes part of the test name, so googletest needs it to be unique and made of letters,
    // digits and underscores.
    const char* name;
    std::function<QDialog*()> make;
    QString caption;
    QStringList chain;        // from the first focus, in visual order
    // Null skips the check for a default button.
    const char* defaultButton;
    QString allowedTwice;     // accelerator letters the window uses twice on purpose
};

// The plain TEST cases further down use this suite name without the fixture. They do not mix,
// because the parameterised ones are registered under MailDialogs/EditorDialogs.
class EditorDialogs : public ::testing::TestWithParam<DialogCase> {};

TEST_P(EditorDialogs, CaptionFocusOrderAndKeys)
{
    const DialogCase& c = GetParam();
    std::unique_ptr<QDialog> dialog(c.make());
    showActive(*dialog);

    EXPECT_EQ(dialog->windowTitle(), c.caption);
    // Must run while the focus is still where the dialog put it on opening, since the expected
    // chains begin there.
    EXPECT_EQ(tabChain(*dialog), c.chain);

    QStringList badLabels;
    const auto letters = accelerators(*dialog, badLabels);
    EXPECT_TRUE(badLabels.isEmpty()) << badLabels.join(u'|').toStdString();
    for (const QChar l : letters) {
        // With two controls on one letter, Qt only moves the focus between them instead of
        // pressing one. A clash therefore has to be declared in allowedTwice, as c is for the
        // paragraph dialog.
        if (letters.count(l) > 1) {
            EXPECT_TRUE(c.allowedTwice.contains(l)) << "accelerator used twice: " << QString(l).toStdString();
        }
    }

    if (c.defaultButton) {
        auto* ok = child<QPushButton>(*dialog, c.defaultButton);
        ASSERT_TRUE(ok);
        EXPECT_TRUE(ok->isDefault());
    }

    expectNothingCut(*dialog);

    // Sent to the focused widget and not to the dialog, so a field that swallowed Escape would be
    // noticed.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !dialog->isVisible(); }));
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

TEST_P(EditorDialogs, NothingCutWithATwelvePointFont)
{
    // The font belongs to the whole application, so it is set before the dialog is built and put
    // back at the end; later tests would otherwise run at 12 points. The checks in between use
    // EXPECT, so a failure still reaches the restoring line.
    const QFont previous = QApplication::font();
    QFont large = previous;
    large.setPointSize(12);
    QApplication::setFont(large);
    std::unique_ptr<QDialog> dialog(GetParam().make());
    dialog->show();
    expectNothingCut(*dialog);
    dialog->close();
    QApplication::setFont(previous);
}

TArEMailTemplate templates(std::initializer_list<const char*> names)
{
    TArEMailTemplate out;
    for (const char* n : names) {
        TEMailTemplate t;
        t.Nome = n;
        out.push_back(t);
    }
    return out;
}

// The first name in a chain is the widget focused on opening. For change_text_format that is
// btAnnulla, which HastyEnterKeepsTheTextFormat depends on. A radio group takes one place in a
// chain, because Tab stops at a single button of it.
INSTANTIATE_TEST_SUITE_P(
    MailDialogs, EditorDialogs,
    ::testing::Values(
        DialogCase{"bg_immagine", [] { return new TFrmBgImmagine; }, QStringLiteral("Immagine di sfondo"),
                   {QStringLiteral("edFileName"), QStringLiteral("btSfoglia"), QStringLiteral("btConferma"),
                    QStringLiteral("btAnnulla")},
                   "btConferma", {}},
        DialogCase{"open_attach", [] { return new TFrmDlMsgOpenAttach; }, QStringLiteral("Avviso apertura allegato"),
                   {QStringLiteral("&Salva file su disco"), QStringLiteral("btConferma"), QStringLiteral("btAnnulla")},
                   "btConferma", {}},
        DialogCase{"change_text_format", [] { return new TFrmChangeTextFormat; },
                   QStringLiteral("Cambio formato del testo del messaggio"),
                   {QStringLiteral("btAnnulla"), QStringLiteral("edSaveAsDefault"), QStringLiteral("btConferma")},
                   nullptr, {}},
        DialogCase{"paragraph", [] { return new TFrmDlParagraph; }, QStringLiteral("Formato paragrafo"),
                   {QStringLiteral("a &sinistra"), QStringLiteral("elenco &numerato"), QStringLiteral("btConferma"),
                    QStringLiteral("btAnnulla")},
                   "btConferma", QStringLiteral("c")},
        DialogCase{"insert_html", [] { return new TFrmDlInsertTextHTML; }, QStringLiteral("Inserisci testo HTML"),
                   {QStringLiteral("edHTML"), QStringLiteral("edRemoveTagScript"), QStringLiteral("btConferma"),
                    QStringLiteral("btAnnulla")},
                   "btConferma", {}},
        DialogCase{"choose_template",
                   [] { return new TFrmDlScegliTemplate(1, nullptr, templates({"Standard", "Cortese"})); },
                   QStringLiteral("Selezionare il modello"),
                   {QStringLiteral("edTemplate"), QStringLiteral("btConferma"), QStringLiteral("btAnnulla")},
                   "btConferma", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EditorDialogs, Preselections)
{
    TFrmDlMsgOpenAttach attach;
    // Entry 0 is "Ap&ri file", so with entry 1 preselected, opening the attachment is a choice the
    // user has to make.
    EXPECT_EQ(attach.rgTipoApertura->ItemIndex(), 1);
    TFrmChangeTextFormat format;
    EXPECT_FALSE(format.edSaveAsDefault->isChecked());
    TFrmDlParagraph paragraph;
    // -1 means that no button of the group is checked, so the dialog opens without proposing an
    // alignment.
    EXPECT_EQ(paragraph.edAlign->ItemIndex(), -1);
    EXPECT_EQ(paragraph.edElenchi->ItemIndex(), 2);
    TFrmDlInsertTextHTML html;
    EXPECT_FALSE(html.edRemoveTagScript->isChecked());
}

TEST(EditorDialogs, ParagraphReturnsTheChoices)
{
    TFrmDlParagraph dialog;
    showActive(dialog);
    QTest::mouseClick(dialog.edAlign->Button(1), Qt::LeftButton);
    QTest::mouseClick(dialog.edElenchi->Button(1), Qt::LeftButton);
    EXPECT_EQ(dialog.edAlign->ItemIndex(), 1);
    EXPECT_EQ(dialog.edElenchi->ItemIndex(), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The choice must still be readable after the dialog has closed.
    EXPECT_EQ(dialog.edAlign->ItemIndex(), 1);
}

TEST(EditorDialogs, OpenAttachChoiceByAccelerator)
{
    TFrmDlMsgOpenAttach dialog;
    showActive(dialog);
    QTest::keyClick(&dialog, Qt::Key_R, Qt::AltModifier);   // "Ap&ri file"
    // Qt animates a click made by shortcut, so the selection changes a moment after the key press
    // and has to be waited for.
    EXPECT_TRUE(waitUntil([&] { return dialog.rgTipoApertura->ItemIndex() == 0; }));
}

TEST(EditorDialogs, HastyEnterKeepsTheTextFormat)
{
    TFrmChangeTextFormat dialog;
    showActive(dialog);
    // The focus opens on btAnnulla, so a Return pressed without reading presses Cancel and the
    // format stays as it was.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// --- Template chooser ----------------------------------------------------------------------------

struct LabelCase {
    const char* name;
    // Kinds 2 and 3 share the reply label, and a number without a label of its own, such as 7,
    // gets the bare word.
    int kind;
    QString label;
};

class TemplateLabels : public ::testing::TestWithParam<LabelCase> {};

TEST_P(TemplateLabels, NameTheKind)
{
    TFrmDlScegliTemplate dialog(GetParam().kind, nullptr, templates({"Standard", "Cortese"}));
    EXPECT_EQ(dialog.lbTemplate->text(), GetParam().label);
    ASSERT_EQ(dialog.edTemplate->count(), 2);
    EXPECT_EQ(dialog.edTemplate->currentIndex(), 0);
    EXPECT_EQ(dialog.edTemplate->itemText(1), QStringLiteral("Cortese"));
}

INSTANTIATE_TEST_SUITE_P(
    MailDialogs, TemplateLabels,
    ::testing::Values(LabelCase{"new_message", 1, QStringLiteral("Modello per \"Nuovo messaggio\"")},
                      LabelCase{"reply", 2, QStringLiteral("Modello per \"Rispondi\"")},
                      LabelCase{"reply_all", 3, QStringLiteral("Modello per \"Rispondi\"")},
                      LabelCase{"forward", 4, QStringLiteral("Modello per \"Inoltra\"")},
                      LabelCase{"other_kind", 7, QStringLiteral("Modello")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TemplateChooser, AccentedNamesShownAsWritten)
{
    TFrmDlScegliTemplate dialog(4, nullptr, templates({"Perché sì"}));
    EXPECT_EQ(dialog.edTemplate->itemText(0), QStringLiteral("Perché sì"));
}

TEST(TemplateChooser, EmptyListRefusesOK)
{
    // Has to exist before OK is pressed, so that the error box is recorded and does not wait for
    // somebody to close it.
    orv::test::MessageBoxRecorder boxes;
    TFrmDlScegliTemplate dialog(2, nullptr, {});
    showActive(dialog);
    EXPECT_EQ(dialog.edTemplate->currentIndex(), -1);
    // Moves the focus away first, so the last check proves that the refusal brought it back to the
    // list.
    dialog.btAnnulla->setFocus();

    QTest::mouseClick(dialog.btConferma, Qt::LeftButton);

    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.lastText(), "Il modello è un campo obbligatorio.");
    EXPECT_EQ(boxes.shown().back().flags, MsgBoxFlags::Error);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(QApplication::focusWidget(), dialog.edTemplate);
}

TEST(TemplateChooser, ChosenEntryIsReturned)
{
    TFrmDlScegliTemplate dialog(1, nullptr, templates({"Standard", "Cortese", "Breve"}));
    showActive(dialog);
    // Down goes from the preselected entry 0 to entry 1. With three entries, the result differs
    // from both the first and the last.
    QTest::keyClick(dialog.edTemplate, Qt::Key_Down);
    QTest::keyClick(dialog.edTemplate, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.edTemplate->currentIndex(), 1);
}

// --- Background picture --------------------------------------------------------------------------

class BackgroundPicture : public ::testing::Test {
protected:
    // Builds the path without creating anything, which the case of the missing file relies on.
    QString file(const char* name) const
    {
        return QString::fromStdString((home.root() / name).string());
    }

    orv::test::TempHome home;
    orv::test::MessageBoxRecorder boxes;
};

TEST_F(BackgroundPicture, TypedPictureIsAccepted)
{
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(file("sfondo.png")));
    TFrmBgImmagine dialog;
    showActive(dialog);
    orv::test::fill(dialog.edFileName, file("sfondo.png"));

    QTest::keyClick(dialog.edFileName, Qt::Key_Return);

    EXPECT_TRUE(waitUntil([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.edFileName->text(), file("sfondo.png"));
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(BackgroundPicture, EmptyNamePasses)
{
    TFrmBgImmagine dialog;
    showActive(dialog);
    // The click is delivered before mouseClick returns, so the result can be read without waiting.
    // An empty name is not looked up as a file, so it raises no box.
    QTest::mouseClick(dialog.btConferma, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(boxes.count(), 0u);
}

struct JunkCase {
    const char* name;
    const char* fileName;
    const char* bytes;   // nullptr: no such file
};

// Adds a parameter to the shared fixture, so refused files use the same temporary home and
// recorder as the accepted ones.
class RefusedPictures : public BackgroundPicture, public ::testing::WithParamInterface<JunkCase> {};

TEST_P(RefusedPictures, AreRefusedWithTheirName)
{
    const JunkCase& c = GetParam();
    // Null and empty differ here: empty_gif creates a file of zero bytes and missing creates none,
    // yet both must end in the same message.
    if (c.bytes)
        orv::test::writeFile(home.root() / c.fileName, c.bytes);
    TFrmBgImmagine dialog;
    showActive(dialog);
    orv::test::fill(dialog.edFileName, file(c.fileName));
    dialog.btAnnulla->setFocus();

    QTest::mouseClick(dialog.btConferma, Qt::LeftButton);

    ASSERT_EQ(boxes.count(), 1u);
    // Recorded box texts are byte strings, so the path is converted to Windows-1252 before it is
    // joined in.
    EXPECT_EQ(boxes.lastText(), "Impossibile leggere l'immagine \"" + orv::text::toWin1252(file(c.fileName)) +
                                    "\": formato non supportato o file danneggiato.");
    EXPECT_EQ(boxes.shown().back().flags, MsgBoxFlags::Error);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(QApplication::focusWidget(), dialog.edFileName);
    EXPECT_EQ(dialog.edFileName->text(), file(c.fileName));
}

INSTANTIATE_TEST_SUITE_P(MailDialogs, RefusedPictures,
                         ::testing::Values(JunkCase{"junk_jpg", "sfondo.jpg", "questo non è un JPEG"},
                                           JunkCase{"empty_gif", "vuoto.gif", ""},
                                           JunkCase{"missing", "mancante.bmp", nullptr},
                                           JunkCase{"metafile", "disegno.wmf", "\xD7\xCD\xC6\x9A junk"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BackgroundPicture, BrowseStartsFromTheTypedNameAndKeepsTheChoice)
{
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(file("logo.bmp")));
    ASSERT_TRUE(picture.save(file("altro.bmp")));
    TFrmBgImmagine dialog;
    showActive(dialog);
    orv::test::fill(dialog.edFileName, file("logo.bmp"));

    QString proposed;
    QStringList filters;
    // Set up before the click, because the click does not return while the file dialog is open.
    // QFileDialog::accept is protected, so it is invoked by name through the meta-object.
    orv::test::whenModal<QFileDialog>([&](QFileDialog& files) {
        proposed = files.selectedFiles().value(0);
        filters = files.nameFilters();
        files.selectFile(file("altro.bmp"));
        QMetaObject::invokeMethod(&files, "accept");
    });
    QTest::mouseClick(dialog.btSfoglia, Qt::LeftButton);

    EXPECT_EQ(proposed, file("logo.bmp"));
    ASSERT_FALSE(filters.isEmpty());
    EXPECT_TRUE(filters.front().contains(QStringLiteral("*.emf"))) << filters.front().toStdString();
    EXPECT_TRUE(filters.front().contains(QStringLiteral("*.art")));
    EXPECT_EQ(dialog.edFileName->text(), file("altro.bmp"));
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == dialog.edFileName; }));
}

// --- Raw message viewer --------------------------------------------------------------------------

TEST(RawViewer, ShowsALargeSourceWholeAndClosesOnEscape)
{
    AnsiString source;
    for (int i = 0; source.size() < 100000; ++i)
        source += "X-Riga-" + std::to_string(i) + ": àèìòù €\r\n";
    // The loop stops at or beyond 100000 bytes, and this cuts the text to exactly that size,
    // possibly in the middle of a line.
    source.resize(100000);
    auto* owner = new QWidget;
    owner->setAttribute(Qt::WA_DeleteOnClose);
    TFrmViewRawEMail viewer(source, owner, TFrmViewRawEMail::TTaskbar::Owner);
    showActive(viewer);

    // toPlainText() separates lines with a single newline, so the CRLF pairs are reduced before
    // comparing.
    QString expected = orv::text::fromWin1252(source);
    expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_EQ(viewer.edMsg->toPlainText(), expected);
    EXPECT_TRUE(viewer.edMsg->isReadOnly());
    EXPECT_EQ(viewer.windowTitle(), QStringLiteral("Visualizza e-mail"));
    EXPECT_EQ(viewer.parentWidget(), owner);
    EXPECT_EQ(QApplication::focusWidget(), viewer.edMsg);

    QTest::keyClick(viewer.edMsg, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !viewer.isVisible(); }));
    // The viewer lives on the stack but is a child of the owner. Without detaching it, the owner's
    // deletion on close would delete it too, and its own destructor would then run a second time.
    viewer.setParent(nullptr);
    owner->close();
}

TEST(RawViewer, OwnTaskbarEntryHasNoParentAndEsciCloses)
{
    QWidget owner;
    TFrmViewRawEMail viewer("Subject: prova\r\n\r\ntesto", &owner, TFrmViewRawEMail::TTaskbar::AppWindow);
    // An owner is passed in, yet this mode leaves the viewer without a parent, so it does not go
    // away together with that window.
    EXPECT_EQ(viewer.parentWidget(), nullptr);
    showActive(viewer);
    QTest::mouseClick(viewer.btEsci, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !viewer.isVisible(); }));
}

TEST(RawViewer, NulAndEveryByteNeverCutTheText)
{
    AnsiString source = "Subject: binario\r\n\r\n";
    // Includes byte 0, where code that treats the source as a C string would stop and lose the
    // closing word.
    for (int b = 0; b < 256; ++b)
        source += static_cast<char>(b);
    source += "FINE";
    TFrmViewRawEMail viewer(source, nullptr, TFrmViewRawEMail::TTaskbar::AppWindow);
    const QString shown = viewer.edMsg->toPlainText();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("FINE")));
    // The NUL byte is shown as U+2400, the visible symbol for it, so it neither ends the text nor
    // disappears.
    EXPECT_TRUE(shown.contains(QChar(0x2400)));
    EXPECT_TRUE(shown.contains(QChar(0x20AC)));   // byte 0x80 through the code page
}

} // namespace
