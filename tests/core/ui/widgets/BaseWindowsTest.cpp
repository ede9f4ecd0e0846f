/*
 * Drives the base windows, the common dialog wrappers and the tray icon on Qt's offscreen desktop
 * and checks what a user would see. Window tests set a global scale through a guard, show forms,
 * then read back sizes, parents, raises and caret positions. Dialog tests share one pattern: a
 * handler is registered with whenModal, Execute() blocks while the handler inspects the open Qt
 * dialog and closes it, and the wrapper's return value and fields are checked afterwards. Raising
 * and activation may finish later, so those checks poll with waitUntil.
 */
#include "BXDialogs.h"
#include "FormGeneric.h"
#include "MissingTool.h"
#include "QtItalian.h"
#include "ScaleRule.h"
#include "TempHome.h"
#include "TrayIcon.h"
#include "Waits.h"
#include "WindowDriving.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {

// Restores the design resolution whatever a test set.
class ScaleGuard {
public:
    // The scale is global to the process, so a test that sets it without this guard would change
    // the sizes that later tests expect.
    explicit ScaleGuard(int dpi) { SetScaleValues(dpi); }
    ~ScaleGuard() { SetScaleValues(96); }
};

// One row per screen resolution. The expected sizes are fixed results and not the bare dpi ratio:
// at 120 dpi 434 * 120 / 96 would be 542.5, while the row says 538.
struct WindowScaleCase {
    const char* name;
    int dpi;
    int width;
    int height;
    // Zero also tells the test to skip the checks on the minimum size and on enlarging, which hold
    // only for a rescaled form.
    int scaledWidth;    // 0: not rescaled
    int scaledHeight;
};

class WindowScale : public ::testing::TestWithParam<WindowScaleCase> {};

TEST_P(WindowScale, DesignSizeBecomesSizeAndMinimum)
{
    const WindowScaleCase& c = GetParam();
    // Declared before the form, so the scale is set when the form is built and put back only after
    // the form is destroyed.
    ScaleGuard scale(c.dpi);
    TFrmGeneric form;
    // The size the form has when FormCreate() runs is taken as its design size, so this must come
    // first.
    form.resize(434, 204);
    form.FormCreate();
    EXPECT_EQ(form.ScaledWidth, c.scaledWidth);
    EXPECT_EQ(form.ScaledHeight, c.scaledHeight);
    EXPECT_EQ(form.width(), c.width);
    EXPECT_EQ(form.height(), c.height);
    if (c.scaledWidth != 0) {
        EXPECT_EQ(form.minimumSize(), QSize(c.width, c.height));
        // Qt clamps the request to the minimum size: at 120 dpi, asking for 100x100 leaves
        // 538x253.
        form.resize(100, 100);   // the user cannot go below it
        EXPECT_EQ(form.size(), QSize(c.width, c.height));
        form.resize(900, 700);   // but can enlarge it
        EXPECT_EQ(form.size(), QSize(900, 700));
    }
    // A second rescaling would throw away the size the user chose, so 900x700 has to survive this
    // call.
    form.FormCreate();   // once only
    if (c.scaledWidth != 0) {
        EXPECT_EQ(form.size(), QSize(900, 700));
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowScale, ::testing::Values(
    WindowScaleCase{"dpi_96_untouched", 96, 434, 204, 0, 0},
    WindowScaleCase{"dpi_120_enlarged", 120, 538, 253, 538, 253},
    WindowScaleCase{"dpi_72_reduced", 72, 326, 154, 326, 154}),
    [](const auto& info) { return std::string(info.param.name); });

// Nobody calls FormCreate() here: show() alone has to bring about the same 434 to 538 rescaling at
// 120 dpi.
TEST(FrmGeneric, WindowNotRescaledByItsOwnerIsRescaledWhenShown)
{
    ScaleGuard scale(120);
    TFrmGeneric form;
    form.resize(434, 204);
    form.show();
    EXPECT_EQ(form.ScaledWidth, 538);
}

// Counts the raises a window gets.
class RaiseCounter : public QObject {
public:
    int raises = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        // QWidget::raise() sends this event to the widget, which makes raises countable without
        // asking the window system for its stacking order.
        if (event->type() == QEvent::ZOrderChange)
            ++raises;
        // False lets the event go on to the window, so counting does not alter what is being
        // observed.
        return false;
    }
};

// A window whose native window can be made anew, as Qt does when an OpenGL child first appears.
class RemadeForm : public TFrmGeneric {
public:
    void remake()
    {
        // destroy() and create() are protected in QWidget, which is why the test needs a subclass
        // to reach them.
        destroy();
        create();
        show();
    }
};

// Two dialogs are children of the form and one has no parent. After the form's native window is
// replaced, its own two must be raised, the modal one must end up active, and the unrelated one
// must be left alone.
TEST(FrmGeneric, AWindowMadeAnewBringsItsDialogsBackOnTop)
{
    RemadeForm form;
    form.show();
    QDialog note(&form);
    note.show();
    QDialog question(&form);
    question.setWindowModality(Qt::ApplicationModal);
    question.show();
    QDialog stranger;
    stranger.show();
    RaiseCounter noteRaises, questionRaises, strangerRaises;
    // Installed after all windows are shown, so raises that belong to the first showing are not
    // counted.
    note.installEventFilter(&noteRaises);
    question.installEventFilter(&questionRaises);
    stranger.installEventFilter(&strangerRaises);

    form.remake();

    // Waiting for the wanted raises first gives meaning to the zero checked below: by then the
    // raising has taken place and could have hit the stranger too.
    ASSERT_TRUE(orv::test::waitUntil([&] { return noteRaises.raises > 0 && questionRaises.raises > 0; }));
    EXPECT_TRUE(orv::test::waitUntil([&] { return QApplication::activeWindow() == &question; }));
    EXPECT_EQ(strangerRaises.raises, 0);
}

// The reverse relation of the test above: here the modal dialog is the form's parent, not its
// child. Raising it when the form's native window first appears would cover the form just opened.
TEST(FrmGeneric, AWindowOpenedFromADialogStaysAboveIt)
{
    QDialog question;
    question.setWindowModality(Qt::ApplicationModal);
    question.show();
    RaiseCounter questionRaises;
    question.installEventFilter(&questionRaises);

    TFrmGeneric details(&question);
    details.show();
    // internalWinId() reports the native window without creating one, as winId() would, so a
    // nonzero value shows that show() made it.
    ASSERT_TRUE(orv::test::waitUntil([&] { return details.isVisible() && details.internalWinId() != 0; }));
    // Whatever was queued by the first showing has run once a later queued call does.
    bool settled = false;
    QTimer::singleShot(0, [&] { settled = true; });
    ASSERT_TRUE(orv::test::waitUntil([&] { return settled; }));
    EXPECT_EQ(questionRaises.raises, 0);
}

TEST(FrmGeneric, ScreenScaleOnlyActsOnTopOfQtsOwn)
{
    InitScreenScale();
    // The offscreen screen reports Qt's logical 96: nothing is added.
    EXPECT_EQ(ScreenPixelsPerInch, 96);
    EXPECT_EQ(ScaleNum, 1);
    EXPECT_EQ(ScaleDen, 1);
}

// The owner passed may be any inner control: the dialog attaches to the top-level window around
// it, yet stays a window itself. With no owner it has no parent at all.
TEST(FrmGenericDialog, BelongsToTheOwnersWindow)
{
    QWidget owner;
    auto* inner = new QLineEdit(&owner);
    TFrmGenericDialog owned(inner);
    EXPECT_EQ(owned.parentWidget(), &owner);
    EXPECT_TRUE(owned.isWindow());
    TFrmGenericDialog alone;
    EXPECT_EQ(alone.parentWidget(), nullptr);
    EXPECT_EQ(alone.windowTitle(), QStringLiteral("FrmGenericDialog"));
}

// Equal minimum and maximum make the size fixed, unlike TFrmGeneric, which the user can still
// enlarge.
TEST(FrmGenericDialog, KeepsItsSizeOnceShown)
{
    TFrmGenericDialog dialog;
    dialog.resize(300, 120);
    dialog.show();
    EXPECT_EQ(dialog.minimumSize(), QSize(300, 120));
    EXPECT_EQ(dialog.maximumSize(), QSize(300, 120));
}

// The position expected counts the characters entered, without outer blanks: "093" shows as "09:3"
// and gives 4, " 12 " gives 2, and an empty time gives 0 although its colon is displayed. In a
// mask, ";_" makes the underscore the blank character, so that case must give 0 as well.
struct CaretCase {
    const char* name;
    const char16_t* mask;
    const char16_t* text;
    int position;
};

class MaskEditClick : public ::testing::TestWithParam<CaretCase> {};

TEST_P(MaskEditClick, PutsTheCaretAfterTheText)
{
    const CaretCase& c = GetParam();
    TFrmGenericDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* edit = new QLineEdit(&dialog);
    layout->addWidget(edit);
    edit->setInputMask(QString::fromUtf16(c.mask));
    edit->setText(QString::fromUtf16(c.text));
    dialog.AssignMaskEditMouseDown(edit);
    // The dialog is shown before the clicks because their points are computed from the laid out
    // width and height of the field.
    dialog.show();
    // A click at the far right would leave the caret at the end; the rule moves it.
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 3, edit->height() / 2));
    EXPECT_EQ(edit->cursorPosition(), c.position);
    // A click at the far left would put the caret at the start, so both ends together show that
    // the place clicked does not matter.
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(3, edit->height() / 2));
    EXPECT_EQ(edit->cursorPosition(), c.position);
}

INSTANTIATE_TEST_SUITE_P(Fields, MaskEditClick, ::testing::Values(
    CaretCase{"empty_time", u"99:99", u"", 0},
    CaretCase{"full_time", u"99:99", u"0930", 5},
    CaretCase{"four_characters", u"99:99", u"093", 4},
    CaretCase{"underscore_blanks", u"99:99;_", u"", 0},
    CaretCase{"plain_field", u"", u" 12 ", 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Every caption a dialog's controls carry: buttons, labels, group boxes, pages and list entries.
QStringList shownTexts(const QDialog& d)
{
    // findChildren() searches all levels, so nested panels are covered. Texts are grouped by
    // control class, not by place on screen, and keep their "&" mnemonic marks.
    QStringList texts;
    for (const QAbstractButton* b : d.findChildren<QAbstractButton*>())
        texts << b->text();
    for (const QLabel* l : d.findChildren<QLabel*>())
        texts << l->text();
    for (const QGroupBox* g : d.findChildren<QGroupBox*>())
        texts << g->title();
    for (const QTabWidget* t : d.findChildren<QTabWidget*>())
        for (int i = 0; i < t->count(); ++i)
            texts << t->tabText(i);
    for (const QComboBox* c : d.findChildren<QComboBox*>())
        for (int i = 0; i < c->count(); ++i)
            texts << c->itemText(i);
    return texts;
}

// An active window with the focus on its second field. The window is declared first because both
// fields take it as parent while members are initialised; it also deletes them.
struct OwnerWindow {
    QWidget window;
    QLineEdit* first = new QLineEdit(&window);
    QLineEdit* second = new QLineEdit(&window);
    OwnerWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(first);
        layout->addWidget(second);
        window.show();
        window.activateWindow();
        second->setFocus();
    }
};

TEST(CommonDialogs, FocusGoesBackAfterCancel)
{
    OwnerWindow owner;
    // Activation is asynchronous, and the focus check at the end means little unless the window
    // was really active before the dialog opened.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner.window, orv::test::patienceMs()));
    TBXColorDialog dialog(owner.first);
    QWidget* parentSeen = nullptr;
    // Registered before Execute(), which does not return until the dialog is closed.
    orv::test::whenModal<QDialog>([&](QDialog& d) {
        parentSeen = d.parentWidget();
        owner.first->setFocus();   // what a dialog does to the owner's focus does not matter
        d.reject();
    });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(parentSeen, &owner.window);
    // The window's own focus widget is right as soon as Execute() returns, while the
    // application's, checked next, also depends on the window becoming active again, hence the
    // wait.
    EXPECT_EQ(owner.window.focusWidget(), owner.second);
    EXPECT_TRUE(orv::test::waitUntil([&] { return QApplication::focusWidget() == owner.second; }));
}

// Color works both ways: blue must be preselected in the dialog, and the new colour is read back
// after accepting.
TEST(CommonDialogs, ColourComesBack)
{
    OwnerWindow owner;
    TBXColorDialog dialog(&owner.window);
    dialog.Color = Qt::blue;
    orv::test::whenModal<QColorDialog>([](QColorDialog& colours) {
        EXPECT_EQ(colours.currentColor(), QColor(Qt::blue));
        colours.setCurrentColor(QColor(10, 20, 30));
        colours.accept();
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.Color, QColor(10, 20, 30));
}

// The filter string holds name and pattern pairs split by "|". Each pair becomes one Qt filter:
// "*.tif;*.tiff" turns into "(*.tif *.tiff)" and "*.*" into "(*)".
TEST(CommonDialogs, OpenAsksForAnExistingFileThroughTheConvertedFilter)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("pagina.tif"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString cwd = QDir::currentPath();

    OwnerWindow owner;
    TBXOpenDialog dialog(&owner.window);
    dialog.Filter = QStringLiteral("Immagini TIFF|*.tif;*.tiff|Tutti i file|*.*");
    // FilterIndex counts from 1, so 2 preselects "Tutti i file"; choosing the TIFF filter in the
    // handler must bring it back as 1.
    dialog.FilterIndex = 2;
    dialog.InitialDir = dir.path();
    orv::test::whenModal<QFileDialog>([&](QFileDialog& files) {
        EXPECT_EQ(files.fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(files.acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(files.nameFilters(), (QStringList{QStringLiteral("Immagini TIFF (*.tif *.tiff)"),
                                                    QStringLiteral("Tutti i file (*)")}));
        EXPECT_TRUE(files.selectedNameFilter().startsWith(QStringLiteral("Tutti i file")));
        files.selectNameFilter(QStringLiteral("Immagini TIFF (*.tif *.tiff)"));
        orv::test::acceptFile(files, file);
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, file);
    EXPECT_EQ(dialog.FilterIndex, 1);
    // Browsing to another folder must not move the program's working folder, on which relative
    // paths depend.
    EXPECT_EQ(QDir::currentPath(), cwd);
}

TEST(CommonDialogs, SaveConfirmsOverwriting)
{
    OwnerWindow owner;
    TBXSaveDialog dialog(&owner.window);
    dialog.Filter = QStringLiteral("Documenti PDF|*.pdf");
    dialog.DefaultExt = QStringLiteral("pdf");
    orv::test::whenModal<QFileDialog>([](QFileDialog& files) {
        EXPECT_EQ(files.acceptMode(), QFileDialog::AcceptSave);
        // With this option off, Qt itself asks before replacing an existing file.
        EXPECT_FALSE(files.testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_EQ(files.defaultSuffix(), QStringLiteral("pdf"));
        // No title was set above, so this is the wrapper's default.
        EXPECT_EQ(files.windowTitle(), QStringLiteral("Salva con nome"));
        files.reject();
    });
    EXPECT_FALSE(dialog.Execute());
}

// A chooser whose caller names no folder opens on the user's documents folder (XDG user dirs), or
// on the home folder when there is none; never on the program's working folder.
struct DocumentsCase {
    const char* name;
    bool documentsExist;
};
class DocumentsFolderChoice : public ::testing::TestWithParam<DocumentsCase> {};

TEST_P(DocumentsFolderChoice, IsWhereAChooserOpens)
{
    orv::test::TempHome home;
    const std::filesystem::path homeDir = home.root() / "home";
    const std::filesystem::path documents = homeDir / "Documenti";
    // Written in both cases, so the fallback case tests a documents folder that is configured but
    // absent from the disk.
    orv::test::writeFile(home.configHome() / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Documenti\"\n");
    if (GetParam().documentsExist)
        std::filesystem::create_directories(documents);
    const QString expected = QString::fromStdString((GetParam().documentsExist ? documents : homeDir).string());
    EXPECT_EQ(DocumentsFolder(), expected);

    OwnerWindow owner;
    // InitialDir stays unset, which is what makes the dialog fall back on DocumentsFolder().
    TBXOpenDialog dialog(&owner.window);
    QString opened;
    orv::test::whenModal<QFileDialog>([&](QFileDialog& files) {
        opened = files.directory().absolutePath();
        files.reject();
    });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(opened, expected);
}

INSTANTIATE_TEST_SUITE_P(Folders, DocumentsFolderChoice, ::testing::Values(
    DocumentsCase{"documents", true},
    DocumentsCase{"home_without_documents", false}),
    [](const auto& info) { return std::string(info.param.name); });

// What every windowed program does at start: Qt's own dialogs speak Italian.
TEST(ProgramStart, QtsOwnDialogsSpeakItalian)
{
    // The pointer must live as long as the test: destroying a QTranslator removes it from the
    // application and Qt's texts turn English again.
    const std::unique_ptr<QTranslator> italian(orv::ui::loadQtItalianTexts());
    // Dates of calendars and file lists, which need no catalogue.
    EXPECT_EQ(QLocale().monthName(12, QLocale::ShortFormat), QStringLiteral("dic"));
    if (!italian)
        ORV_SKIP_WITHOUT_TOOL("Qt's Italian translations (qt6-translations-l10n)");
    // Built after the translator is in place, because the buttons take their texts when they are
    // created.
    const QDialogButtonBox buttons(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Annulla"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Save)->text(), QStringLiteral("Salva"));

    OwnerWindow owner;
    TBXOpenDialog dialog(&owner.window);
    QStringList texts;
    orv::test::whenModal<QDialog>([&](QDialog& d) {
        // Texts are copied while the dialog is still open, as its controls may be gone once
        // Execute() returns.
        texts = shownTexts(d);
        d.reject();
    });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_TRUE(texts.contains(QStringLiteral("Annulla"))) << texts.join(u'|').toStdString();
    // Whole strings are compared, so "&Open" has to be written with its mnemonic mark to be found.
    for (const QString& english : {QStringLiteral("Cancel"), QStringLiteral("&Open"), QStringLiteral("Look in:")})
        EXPECT_FALSE(texts.contains(english)) << english.toStdString();
}

// The print dialog as the program opens it: Qt's words in Italian, printing to a PDF file offered.
TEST(ProgramStart, ThePrintDialogSpeaksItalianAndOffersAFile)
{
    const std::unique_ptr<QTranslator> italian(orv::ui::loadQtItalianTexts());
    if (!italian)
        ORV_SKIP_WITHOUT_TOOL("Qt's Italian translations (qt6-translations-l10n)");
    OwnerWindow owner;
    TBXPrintDialog dialog(&owner.window);
    dialog.MinPage = 1;
    dialog.MaxPage = 3;
    QStringList texts;
    orv::test::whenModal<QDialog>([&](QDialog& d) {
        texts = shownTexts(d);
        d.reject();
    });
    EXPECT_FALSE(dialog.Execute());
    // Qt lists printing to a file among the printers, so this relies on shownTexts() reading combo
    // box entries.
    EXPECT_TRUE(texts.contains(QStringLiteral("Stampa su file (PDF)"))) << texts.join(u'|').toStdString();
    // Both "Pages" and "&Pages" are listed because only an entire caption matches; for the same
    // reason "to" does not trip over longer words.
    for (const QString& english : {QStringLiteral("Pages"), QStringLiteral("&Pages"), QStringLiteral("Print"),
                                   QStringLiteral("Cancel"), QStringLiteral("Options"), QStringLiteral("Copies"),
                                   QStringLiteral("Printer"), QStringLiteral("Pages from"), QStringLiteral("to"),
                                   QStringLiteral("Off"), QStringLiteral("Long side binding"),
                                   QStringLiteral("Short side binding"), QStringLiteral("Double Sided Printing")})
        EXPECT_FALSE(texts.contains(english)) << english.toStdString() << " in " << texts.join(u'|').toStdString();
}

// With no notification area, adding the icon and showing or hiding a balloon must all report false
// instead of failing. The balloon functions reach the icon through data.shell.
TEST(TrayIcon, WithoutANotificationAreaNothingIsShown)
{
    TBXTrayIcon tray{QIcon()};
    ASSERT_FALSE(TBXTrayIcon::available());   // the offscreen desktop has none
    EXPECT_FALSE(tray.Add());
    TNotifyIconData data;
    data.shell = &tray;
    EXPECT_FALSE(ShowTrayBalloon("Orvanto 1.8.3 D", "Nuovo fax", 1, 60, data, "Orvanto", true));
    EXPECT_FALSE(HideTrayBalloon(data, "Orvanto", true));
}

TEST(TrayIcon, BalloonKindsMapToTheDesktopsIcons)
{
    EXPECT_EQ(trayBalloonIcon(NIIF_NONE), QSystemTrayIcon::NoIcon);
    EXPECT_EQ(trayBalloonIcon(NIIF_INFO), QSystemTrayIcon::Information);
    EXPECT_EQ(trayBalloonIcon(NIIF_WARNING), QSystemTrayIcon::Warning);
    EXPECT_EQ(trayBalloonIcon(NIIF_ERROR), QSystemTrayIcon::Critical);
    // The user-defined kind has no counterpart among Qt's message icons, so it shares NoIcon with
    // NIIF_NONE.
    EXPECT_EQ(trayBalloonIcon(NIIF_USER), QSystemTrayIcon::NoIcon);
}

} // namespace
