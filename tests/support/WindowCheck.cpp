#include "WindowCheck.h"

#include "Waits.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextDocument>
#include <QTextEdit>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <utility>

namespace orv::test {

namespace {

// The whole program runs with the larger font, so that every window is built, laid out and
// checked as a user who chose it sees it; or, with ORV_TEST_FONT ("family,points"), with that font
// (the run that shows the windows as a desktop's default font does).
class LargeFontEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        QFont font = QApplication::font();
        font.setPointSize(windowCheckFontPoints);
        const QStringList chosen = qEnvironmentVariable("ORV_TEST_FONT").split(u',');
        if (chosen.size() == 2 && chosen.at(1).trimmed().toInt() > 0) {
            font.setFamily(chosen.at(0).trimmed());
            font.setPointSize(chosen.at(1).trimmed().toInt());
        }
        QApplication::setFont(font);
    }
};

[[maybe_unused]] const ::testing::Environment* const largeFont =
    ::testing::AddGlobalTestEnvironment(new LargeFontEnvironment);

// Captions of the buttons that close a window: the affirmative ones and the ones that cancel.
const QStringList affirmativeCaptions{u"OK"_qs, u"Conferma"_qs, u"Assegna"_qs, u"Salva"_qs, u"Applica"_qs,
                                      u"Invia"_qs, u"Stampa"_qs, u"Sì"_qs, u"Scegli"_qs, u"Seleziona"_qs};
const QStringList cancelCaptions{u"Annulla"_qs, u"Esci"_qs, u"Chiudi"_qs};

QString withoutMnemonic(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'&')
            text.remove(i, 1); // the character after it stays, also a second "&"
    }
    return text;
}

// The Alt letter of a caption, lower case; a null character when it has none.
QChar mnemonicOf(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != u'&')
            continue;
        if (text.at(i + 1) == u'&') {
            ++i;
            continue;
        }
        return text.at(i + 1).toLower();
    }
    return {};
}

QString textOf(const QWidget* w)
{
    if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    if (const auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    if (const auto* g = qobject_cast<const QGroupBox*>(w))
        return g->title();
    return {};
}

QString controlName(const QWidget* w)
{
    if (!w)
        return u"(no control)"_qs;
    QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    const QString text = textOf(w);
    if (!text.isEmpty())
        name += u" \""_qs + text + u'"';
    return name;
}

QRect placeIn(const QWidget& window, const QWidget* w)
{
    return {w->mapTo(&window, QPoint(0, 0)), w->size()};
}

// The outermost scrolling part `w` lies in (nullptr when none).
const QAbstractScrollArea* scrollingPartOf(const QWidget& window, const QWidget* w)
{
    const QAbstractScrollArea* outer = nullptr;
    for (const QWidget* up = w->parentWidget(); up && up != &window; up = up->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(up->parentWidget());
        if (area && area->viewport() == up)
            outer = area;
    }
    return outer;
}

// Where a reader meets `w` and `other`: within one scrolling part each where it lies (both move
// with the part); otherwise a control in a scrolling part is met where the part is, however far
// it is scrolled.
std::pair<QRect, QRect> readingPlaces(const QWidget& window, const QWidget* w, const QWidget* other)
{
    const QAbstractScrollArea* mine = scrollingPartOf(window, w);
    const QAbstractScrollArea* theirs = scrollingPartOf(window, other);
    if (mine == theirs)
        return {placeIn(window, w), placeIn(window, other)};
    return {mine ? placeIn(window, mine) : placeIn(window, w), theirs ? placeIn(window, theirs) : placeIn(window, other)};
}

bool inWindow(const QWidget& window, const QWidget* w)
{
    return w && w != &window && w->window() == &window && w->isVisibleTo(&window);
}

// The controls Tab visits, in the order it visits them (the rule Qt's own Tab key follows).
QList<QWidget*> tabChain(QWidget& window)
{
    QList<QWidget*> chain;
    QWidget* w = window.nextInFocusChain();
    for (int guard = 0; w && w != &window && guard < 100000; ++guard, w = w->nextInFocusChain()) {
        if (!inWindow(window, w) || !w->isEnabled() || w->focusProxy())
            continue;
        if ((w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus)
            continue;
        if (!chain.contains(w))
            chain.append(w);
    }
    return chain;
}

enum class Closing { No, Affirmative, Cancel };

Closing closingKind(const QWidget* w)
{
    const auto* button = qobject_cast<const QPushButton*>(w);
    if (!button)
        return Closing::No;
    if (const auto* box = qobject_cast<const QDialogButtonBox*>(button->parentWidget())) {
        switch (box->buttonRole(const_cast<QPushButton*>(button))) {
        case QDialogButtonBox::AcceptRole:
        case QDialogButtonBox::YesRole:
            return Closing::Affirmative;
        case QDialogButtonBox::RejectRole:
        case QDialogButtonBox::NoRole:
            return Closing::Cancel;
        default:
            return Closing::No;
        }
    }
    const QString caption = withoutMnemonic(button->text()).trimmed();
    if (affirmativeCaptions.contains(caption) || button->objectName() == u"btOK"_qs)
        return Closing::Affirmative;
    if (cancelCaptions.contains(caption) || button->objectName() == u"btAnnulla"_qs)
        return Closing::Cancel;
    return Closing::No;
}

// Whether `b` comes before `a` for a reader: on the same line (their heights overlap at the
// middle of one of them) the one further left, else the one higher up.
bool readsBefore(const QRect& b, const QRect& a)
{
    const bool sameLine = (b.center().y() >= a.top() && b.center().y() <= a.bottom())
        || (a.center().y() >= b.top() && a.center().y() <= b.bottom());
    if (sameLine)
        return b.left() < a.left() && b.right() < a.right();
    return b.center().y() < a.center().y();
}

// A control where the user types or picks a value (not a check box, button or tab).
bool isField(const QWidget* w)
{
    if (const auto* e = qobject_cast<const QLineEdit*>(w))
        return !e->isReadOnly();
    if (const auto* e = qobject_cast<const QTextEdit*>(w))
        return !e->isReadOnly();
    if (const auto* e = qobject_cast<const QPlainTextEdit*>(w))
        return !e->isReadOnly();
    return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w)
        || qobject_cast<const QAbstractItemView*>(w);
}

bool isPlainLabel(const QLabel* label)
{
    if (label->text().isEmpty())
        return false;
    switch (label->textFormat()) {
    case Qt::PlainText:
        return true;
    case Qt::AutoText:
        return !Qt::mightBeRichText(label->text());
    default:
        return false;
    }
}

class PageCheck {
public:
    PageCheck(QWidget& window, const WindowCheckOptions& options, QString where)
        : m_window(window), m_options(options), m_where(std::move(where))
    {
    }

    QStringList run()
    {
        checkTabOrder();
        checkAccelerators();
        const auto widgets = m_window.findChildren<QWidget*>();
        for (QWidget* w : widgets) {
            if (!inWindow(m_window, w))
                continue;
            if (auto* label = qobject_cast<QLabel*>(w))
                checkLabel(label);
            else if (auto* button = qobject_cast<QAbstractButton*>(w))
                checkButton(button);
            else if (auto* edit = qobject_cast<QLineEdit*>(w))
                checkField(edit);
            if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
                checkColumns(view);
                checkItems(view);
            }
        }
        return m_problems;
    }

    void checkFirstFocus()
    {
        const QList<QWidget*> chain = tabChain(m_window);
        if (chain.isEmpty())
            return;
        QWidget* expected = nullptr;
        if (!m_options.firstFocus.isEmpty()) {
            expected = m_window.findChild<QWidget*>(m_options.firstFocus);
            if (!expected) {
                report(u"the first-focus control "_qs + m_options.firstFocus + u" does not exist"_qs);
                return;
            }
        } else {
            const auto field = std::find_if(chain.begin(), chain.end(), isField);
            expected = field != chain.end() ? *field : chain.first();
        }
        // A control that hands its focus on (a web view to the widget that draws its page) has it
        // when the widget it hands it to has it.
        while (expected->focusProxy())
            expected = expected->focusProxy();
        // Before the window is first activated, Qt gives the focus to the first control Tab visits.
        QWidget* actual = m_window.focusWidget();
        while (actual && actual != &m_window && !chain.contains(actual) && actual != expected)
            actual = actual->parentWidget();
        if (!actual || actual == &m_window)
            actual = chain.first();
        if (actual != expected)
            report(u"opens with the focus on "_qs + controlName(actual) + u" instead of "_qs + controlName(expected));
    }

private:
    void report(const QString& problem) { m_problems.append(m_where + u": "_qs + problem); }

    void checkTabOrder()
    {
        const QList<QWidget*> chain = tabChain(m_window);
        int lastOther = -1;
        int firstClosing = -1;
        for (int i = 0; i < chain.size(); ++i) {
            if (closingKind(chain.at(i)) == Closing::No)
                lastOther = i;
            else if (firstClosing < 0)
                firstClosing = i;
        }
        if (firstClosing >= 0 && firstClosing < lastOther) {
            report(u"Tab reaches "_qs + controlName(chain.at(lastOther)) + u" after the closing button "_qs
                   + controlName(chain.at(firstClosing)) + u" (closing buttons come last)"_qs);
        }
        int reported = 0;
        for (int j = 1; j < chain.size() && reported < 5; ++j) {
            const bool closingJ = closingKind(chain.at(j)) != Closing::No;
            for (int i = 0; i < j; ++i) {
                if ((closingKind(chain.at(i)) != Closing::No) != closingJ)
                    continue;
                const auto [at, earlier] = readingPlaces(m_window, chain.at(j), chain.at(i));
                if (at != earlier && readsBefore(at, earlier)) {
                    report(u"Tab reaches "_qs + controlName(chain.at(j)) + u" after "_qs + controlName(chain.at(i))
                           + u", which comes later on screen"_qs);
                    ++reported;
                    break;
                }
            }
        }
    }

    void checkAccelerators()
    {
        struct Caption {
            QString text;
            QString owner;
            bool tab = false;
        };
        QList<Caption> captions;
        const auto widgets = m_window.findChildren<QWidget*>();
        for (QWidget* w : widgets) {
            if (!inWindow(m_window, w))
                continue;
            if (auto* label = qobject_cast<QLabel*>(w); label && label->buddy())
                captions.append({label->text(), controlName(label)});
            else if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QGroupBox*>(w))
                captions.append({textOf(w), controlName(w)});
            else if (auto* bar = qobject_cast<QTabBar*>(w)) {
                int shownTabs = 0;
                for (int i = 0; i < bar->count(); ++i)
                    shownTabs += bar->isTabVisible(i) ? 1 : 0;
                for (int i = 0; i < bar->count(); ++i) {
                    if (!bar->isTabVisible(i))
                        continue;
                    captions.append({bar->tabText(i), u"tab \""_qs + bar->tabText(i) + u'"', true});
                    // With several pages, each is reached by its Alt letter.
                    if (shownTabs > 1 && mnemonicOf(bar->tabText(i)).isNull())
                        report(u"tab \""_qs + bar->tabText(i) + u"\" has no Alt letter"_qs);
                }
            } else if (auto* menus = qobject_cast<QMenuBar*>(w)) {
                for (QAction* a : menus->actions()) {
                    captions.append({a->text(), u"menu \""_qs + a->text() + u'"'});
                    if (a->menu())
                        checkMenu(a->menu(), a->text());
                }
            }
        }
        for (int i = 0; i < captions.size(); ++i) {
            const QChar key = mnemonicOf(captions.at(i).text);
            if (key.isNull())
                continue;
            for (int j = i + 1; j < captions.size(); ++j) {
                if (mnemonicOf(captions.at(j).text) != key)
                    continue;
                // A tab takes its letter from every other control of the window: Alt turns the page
                // and never reaches the button, so no design can share it.
                const bool tabTakesIt = captions.at(i).tab != captions.at(j).tab;
                if (!tabTakesIt && allowed(captions.at(i).text, captions.at(j).text))
                    continue;
                report(u"Alt+"_qs + key.toUpper() + u" belongs to both "_qs + captions.at(i).owner + u" and "_qs
                       + captions.at(j).owner);
            }
        }
    }

    // The items of one menu (and of each sub-menu) are told apart by their letters: with two
    // alike, the letter only moves between them and opens neither.
    void checkMenu(const QMenu* menu, const QString& path, int depth = 0)
    {
        if (depth > 8)
            return;
        // Reached from the menu bar with Alt, a menu is walked by letters: a sub-menu without one
        // among lettered items keeps every command under it out of reach of the keyboard's letters.
        // (A command may go without, as the design leaves some, and a plain list of names, such as
        // character sets or accounts, has none.)
        const QList<QAction*> actions = menu->actions();
        const bool lettered = std::any_of(actions.begin(), actions.end(), [](const QAction* a) {
            return !a->isSeparator() && a->isVisible() && !mnemonicOf(a->text()).isNull();
        });
        QList<QAction*> items;
        for (QAction* a : actions) {
            if (a->isSeparator() || !a->isVisible())
                continue;
            const QChar key = mnemonicOf(a->text());
            if (key.isNull() && !a->text().isEmpty() && a->menu() && lettered)
                report(u"the sub-menu \""_qs + a->text() + u"\" of the menu "_qs + path + u" has no Alt letter"_qs);
            for (const QAction* other : std::as_const(items)) {
                if (!key.isNull() && mnemonicOf(other->text()) == key && !allowed(other->text(), a->text()))
                    report(u"Alt+"_qs + key.toUpper() + u" belongs to both \""_qs + other->text() + u"\" and \""_qs
                           + a->text() + u"\" of the menu "_qs + path);
            }
            items.append(a);
            if (a->menu())
                checkMenu(a->menu(), path + u" > "_qs + a->text(), depth + 1);
        }
    }

    bool allowed(const QString& a, const QString& b) const
    {
        return std::any_of(m_options.allowedClashes.begin(), m_options.allowedClashes.end(), [&](const auto& pair) {
            return (pair.first == a && pair.second == b) || (pair.first == b && pair.second == a);
        });
    }

    void checkLabel(QLabel* label)
    {
        if (!isPlainLabel(label))
            return;
        const QString text = label->text();
        if (!label->buddy() && text.contains(u'&'))
            report(controlName(label) + u" shows a literal \"&\" (no buddy takes its accelerator)"_qs);
        const QRect room = label->contentsRect().marginsRemoved(QMargins(label->margin(), label->margin(),
                                                                          label->margin(), label->margin()));
        if (label->wordWrap()) {
            if (label->heightForWidth(label->width()) > label->height())
                report(controlName(label) + u" is cut: its text is taller than the label"_qs);
            return;
        }
        const QSize need = label->fontMetrics().size(label->buddy() ? Qt::TextShowMnemonic : 0, text);
        const int indent = std::max(label->indent(), 0);
        if (need.width() > room.width() - indent)
            report(controlName(label) + u" is cut: "_qs + QString::number(room.width()) + u" px wide, its text needs "_qs
                   + QString::number(need.width()));
        else if (need.height() > room.height() + label->fontMetrics().leading())
            report(controlName(label) + u" is cut at the bottom"_qs);
    }

    void checkButton(QAbstractButton* button)
    {
        if (button->text().isEmpty())
            return;
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        QStyle::SubElement contents{};
        if (qobject_cast<QPushButton*>(button))
            contents = QStyle::SE_PushButtonContents;
        else if (qobject_cast<QCheckBox*>(button))
            contents = QStyle::SE_CheckBoxContents;
        else if (qobject_cast<QRadioButton*>(button))
            contents = QStyle::SE_RadioButtonContents;
        else
            return;
        const QRect room = button->style()->subElementRect(contents, &option, button);
        int need = button->fontMetrics().size(Qt::TextShowMnemonic, button->text()).width();
        if (!button->icon().isNull() && contents == QStyle::SE_PushButtonContents)
            need += button->iconSize().width() + 4;
        if (need > room.width())
            report(controlName(button) + u" is cut: room for its text "_qs + QString::number(room.width())
                   + u" px wide, its text needs "_qs + QString::number(need));
    }

    // A field for a short value (a code, a number) that shows only part of it.
    void checkField(QLineEdit* edit)
    {
        const int chars = std::min(edit->maxLength(), 8);
        const QString sample(chars, u'X');
        const int need = edit->fontMetrics().horizontalAdvance(sample);
        const QMargins text = edit->textMargins();
        const int frame = edit->hasFrame() ? 2 * edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit) : 0;
        const int room = edit->width() - frame - text.left() - text.right() - 4;
        if (need > room)
            report(controlName(edit) + u" is too narrow: shows fewer than "_qs + QString::number(chars) + u" characters"_qs);
    }

    void checkColumns(QAbstractItemView* view)
    {
        QHeaderView* header = nullptr;
        if (auto* table = qobject_cast<QTableView*>(view))
            header = table->horizontalHeader();
        else if (auto* tree = qobject_cast<QTreeView*>(view))
            header = tree->isHeaderHidden() ? nullptr : tree->header();
        if (!header || !header->isVisibleTo(&m_window) || !view->model())
            return;
        bool anyTitle = false;
        for (int logical = 0; logical < header->count(); ++logical) {
            if (header->isSectionHidden(logical))
                continue;
            QString title = view->model()->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
            const QVariant decoration = view->model()->headerData(logical, Qt::Horizontal, Qt::DecorationRole);
            const bool picture = (decoration.typeId() == QMetaType::QPixmap && !decoration.value<QPixmap>().isNull())
                || (decoration.typeId() == QMetaType::QIcon && !decoration.value<QIcon>().isNull());
            if (title.trimmed().isEmpty() && !picture)
                continue;
            anyTitle = true;
            if (title.trimmed().isEmpty())
                title = u"(picture "_qs + QString::number(logical) + u')';
            const int need = header->sectionSizeHint(logical);
            if (header->sectionSize(logical) < need)
                report(controlName(view) + u": column \""_qs + title + u"\" is cut ("_qs
                       + QString::number(header->sectionSize(logical)) + u" px wide, its title needs "_qs
                       + QString::number(need) + u')');
        }
        if (anyTitle && view->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff
            && view->horizontalScrollBar()->maximum() > 0 && !(screenTooNarrow(view, header) && scrollsToLastColumn(*view)))
            report(controlName(view) + u" needs a sideways scroll bar"_qs);
    }

    // Whether the window, with every column of `view` shown, would be wider than the free area of its
    // screen, and it already takes the screen's whole width (less a frame's few pixels), or as
    // little more as its other controls need: only then may the columns scroll sideways.
    bool screenTooNarrow(QAbstractItemView* view, QHeaderView* header) const
    {
        const QWidget* top = m_window.window();
        const QScreen* screen = top->screen();
        if (!screen)
            return false;
        const int free = screen->availableGeometry().width();
        const int extra = header->length() - view->viewport()->width();
        const int frameSlack = 16;
        const int outer = top->frameGeometry().width();
        // A window wider than the screen is only as wide as the rest of its layout needs.
        const bool fitted = outer <= free || top->width() <= top->minimumSizeHint().width();
        return outer >= free - frameSlack && fitted && outer + extra > free;
    }

    // The names in a tree without titles or in a list: each shown whole, or reached with the
    // sideways scroll bar, never cut short.
    void checkItems(QAbstractItemView* view)
    {
        auto* tree = qobject_cast<QTreeView*>(view);
        const bool list = qobject_cast<QListView*>(view) != nullptr;
        if (!view->model() || !(list || (tree && tree->isHeaderHidden())))
            return;
        const int room = view->viewport()->width();
        const bool canScroll = view->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
        int reported = 0;
        QModelIndex index = view->model()->index(0, 0, view->rootIndex());
        for (int seen = 0; index.isValid() && seen < 2000 && reported < 3; ++seen) {
            const QRect at = view->visualRect(index);
            const int need = view->sizeHintForIndex(index).width();
            const QString text = index.data(Qt::DisplayRole).toString();
            if (!text.isEmpty() && (need > at.width() || (!canScroll && at.right() >= room))) {
                report(controlName(view) + u": item \""_qs + text + u"\" is cut ("_qs + QString::number(at.width())
                       + u" px wide, it needs "_qs + QString::number(need) + u')');
                ++reported;
            }
            if (tree) {
                index = tree->indexBelow(index);
            } else {
                index = index.sibling(index.row() + 1, 0);
            }
        }
    }

    QWidget& m_window;
    const WindowCheckOptions& m_options;
    QString m_where;
    QStringList m_problems;
};

void settle()
{
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

bool hasEscapeKey(QWidget& window)
{
    const QKeySequence escape(Qt::Key_Escape);
    for (QAction* a : window.findChildren<QAction*>()) {
        if (a->shortcuts().contains(escape))
            return true;
    }
    for (QAction* a : window.actions()) {
        if (a->shortcuts().contains(escape))
            return true;
    }
    for (QShortcut* s : window.findChildren<QShortcut*>()) {
        if (s->key() == escape && s->isEnabled())
            return true;
    }
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>()) {
        if (b->shortcut() == escape)
            return true;
    }
    return false;
}

QStringList checkButtons(QWidget& window, const WindowCheckOptions& options, const QString& where)
{
    QStringList problems;
    auto* dialog = qobject_cast<QDialog*>(&window);
    if (!dialog) {
        // Every window closes with Esc but the program's own, which ends through its menu: Esc
        // there would end the program by accident.
        if (!options.programWindow && !hasEscapeKey(window))
            problems.append(where + u": Esc does not close the window"_qs);
        return problems;
    }
    QPushButton* wanted = nullptr;
    if (!options.defaultButton.isEmpty()) {
        wanted = window.findChild<QPushButton*>(options.defaultButton);
        if (!wanted)
            problems.append(where + u": the default button "_qs + options.defaultButton + u" does not exist"_qs);
    } else {
        for (QPushButton* b : window.findChildren<QPushButton*>()) {
            if (b->isVisibleTo(&window) && b->window() == &window && closingKind(b) == Closing::Affirmative) {
                wanted = b;
                break;
            }
        }
    }
    if (wanted && !wanted->isDefault())
        problems.append(where + u": "_qs + controlName(wanted) + u" is not the default button (Enter)"_qs);
    for (QPushButton* b : window.findChildren<QPushButton*>()) {
        if (b != wanted && b->isDefault() && b->window() == &window && b->isVisibleTo(&window))
            problems.append(where + u": "_qs + controlName(b) + u" is the default button instead of the affirmative one"_qs);
    }
    return problems;
}

// Shows, one at a time, each page of every tab widget of the window but the one it shows, calling
// `look` with the page's name for the report; then each widget shows its own page again.
template <typename Look>
void forEachOtherTabPage(QWidget& window, Look look)
{
    for (QTabWidget* tabs : window.findChildren<QTabWidget*>()) {
        if (!inWindow(window, tabs))
            continue;
        const int shown = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            if (i == shown || !tabs->isTabEnabled(i) || !tabs->isTabVisible(i))
                continue;
            tabs->setCurrentIndex(i);
            settle();
            look(u", tab \""_qs + tabs->tabText(i) + u'"');
        }
        tabs->setCurrentIndex(shown);
        settle();
    }
}

// Each page of every tab widget but the one shown, as laid out now.
QStringList otherPageProblems(QWidget& window, const WindowCheckOptions& options, const QString& where)
{
    QStringList problems;
    forEachOtherTabPage(window,
                        [&](const QString& page) { problems += PageCheck(window, options, where + page).run(); });
    return problems;
}

// The free area of the smallest screen every window opens whole on: a 1920x1080 laptop at 200 %,
// in logical pixels, less the frame a window manager puts around a window (its title bar and
// borders) where the platform gives none.
constexpr QSize laptopScreen(960, 540);
const QMargins typicalFrame(4, 28, 4, 4);

// Where a control is reached: the outermost scroll area it lies in (scrolled, the area brings it
// into view), else the control itself; in the window's coordinates.
QRect reachedAt(const QWidget& window, const QWidget* control)
{
    const QWidget* reach = control;
    for (const QWidget* up = control->parentWidget(); up && up != &window; up = up->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(up->parentWidget());
        if (area && area->viewport() == up)
            reach = area;
    }
    return placeIn(window, reach);
}

// The buttons and fields of the window (as its pages show now) that lie outside `room`.
QStringList outOfReach(QWidget& window, const QRect& room)
{
    QStringList out;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!inWindow(window, w) || w->width() <= 0 || w->height() <= 0)
            continue;
        // The tab bar's own arrows come with the bar, which is checked as a whole.
        if (qobject_cast<QTabBar*>(w->parentWidget()))
            continue;
        if (!qobject_cast<QAbstractButton*>(w) && !isField(w))
            continue;
        if (!room.contains(reachedAt(window, w)))
            out.append(controlName(w));
    }
    return out;
}

// The window fitted to the laptop's screen, as the program fits a window to the screen it opens on:
// no larger than the screen's free area, down to what its layout needs. Each button and field must
// then lie inside the screen (fields in a scrolling page count by the page), on every page.
QStringList laptopScreenProblems(QWidget& window, const QString& where)
{
    const QWidget& frameOf = window;
    QMargins frame = typicalFrame;
    if (frameOf.isVisible() && frameOf.frameGeometry() != frameOf.geometry()) {
        const QRect inner = frameOf.geometry();
        const QRect outer = frameOf.frameGeometry();
        frame = {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                 outer.bottom() - inner.bottom()};
    }
    const QSize room(laptopScreen.width() - frame.left() - frame.right(),
                     laptopScreen.height() - frame.top() - frame.bottom());
    const QSize hint = window.minimumSizeHint();
    const QSize least = hint.isValid() ? hint : window.minimumSize();
    const QString head = where + u": on a laptop screen of "_qs + QString::number(laptopScreen.width()) + u'x'
                         + QString::number(laptopScreen.height()) + u" the window needs "_qs
                         + QString::number(least.width()) + u'x' + QString::number(least.height());
    // A maximized window takes the screen whole: its layout must fit it.
    if (window.isMaximized() || window.isFullScreen()) {
        if (least.width() > room.width() || least.height() > room.height())
            return {head};
        return {};
    }
    const QSize fitted = window.size().boundedTo(room).expandedTo(least);
    const QSize was = window.size();
    const QSize wasMin = window.minimumSize();
    const QSize wasMax = window.maximumSize();
    const bool resized = window.testAttribute(Qt::WA_Resized);
    // Only a size the window fixed itself (a dialog's) is loosened, and put back as it was.
    const bool loosen = fitted != fitted.expandedTo(wasMin).boundedTo(wasMax);
    if (fitted != was) {
        if (loosen) {
            window.setMinimumSize(fitted.boundedTo(wasMin));
            window.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        }
        window.resize(fitted);
        settle();
    }
    const QRect screenRoom(QPoint(0, 0), room);
    QStringList problems;
    const auto look = [&](const QString& page) {
        const QStringList out = outOfReach(window, screenRoom);
        if (!out.isEmpty())
            problems.append(head + page + u", out of reach: "_qs + out.join(u", "_qs));
    };
    look({});
    forEachOtherTabPage(window, look);
    if (fitted != was) {
        if (loosen) {
            window.setMinimumSize(wasMin);
            window.setMaximumSize(wasMax);
        }
        window.resize(was);
        window.setAttribute(Qt::WA_Resized, resized);
        settle();
    }
    return problems;
}

// Where the window opened: inside the free area of the screen it opened on. A window its layout
// keeps larger than that area starts at the area's edge, so that as much of it shows as can.
QStringList placeProblems(const QWidget& window, const QString& where)
{
    const QScreen* screen = window.screen();
    if (!screen)
        return {where + u": has no screen"_qs};
    const QRect free = screen->availableGeometry();
    const QRect outer = window.frameGeometry();
    const auto inside = [](int start, int length, int freeStart, int freeLength) {
        if (length <= freeLength)
            return start >= freeStart && start + length <= freeStart + freeLength;
        return start == freeStart;
    };
    if (inside(outer.x(), outer.width(), free.x(), free.width())
        && inside(outer.y(), outer.height(), free.y(), free.height()))
        return {};
    const auto rect = [](const QRect& r) {
        return QString::number(r.width()) + u'x' + QString::number(r.height()) + u" at "_qs + QString::number(r.x())
               + u',' + QString::number(r.y());
    };
    return {where + u": opens "_qs + rect(outer) + u", outside the free area of its screen ("_qs + rect(free) + u')'};
}

// The room a title bar gives the title: the window's width less an icon and three buttons, each
// about as wide as the bar is high (window managers draw the title in bold, a little larger than
// the text). A window as wide as its screen has given all it can.
QStringList titleProblems(const QWidget& window, const QString& where)
{
    const QString title = window.windowTitle();
    const QScreen* screen = window.screen();
    if (title.isEmpty() || !screen)
        return {};
    QFont bold = window.font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const int need = metrics.horizontalAdvance(title) + 4 * (metrics.height() + 8);
    const int width = window.frameGeometry().width();
    const int frameSlack = 16;
    if (width >= need || width >= screen->availableGeometry().width() - frameSlack)
        return {};
    return {where + u": the title is cut: the window is "_qs + QString::number(width) + u" px wide, its title bar needs "_qs
            + QString::number(need)};
}

} // namespace

QStringList windowProblems(QWidget& window, const WindowCheckOptions& options)
{
    const QString title = window.windowTitle().isEmpty() ? QString::fromLatin1(window.metaObject()->className())
                                                         : window.windowTitle();
    const QString where = u"window \""_qs + title + u'"';
    const bool wasVisible = window.isVisible();
    if (!wasVisible) {
        window.show();
        (void)waitUntil([&] { return window.isVisible(); });
    }
    settle();

    QStringList problems = placeProblems(window, where) + titleProblems(window, where);
    {
        PageCheck first(window, options, where);
        first.checkFirstFocus();
        problems += first.run();
    }
    problems += checkButtons(window, options, where);

    QPointer<QWidget> focused = window.focusWidget();
    problems += otherPageProblems(window, options, where);
    // A maximized window is also seen at its own size, the one it has when the user restores it.
    if (window.isMaximized()) {
        const QSize full = window.size();
        const QSize own = window.normalGeometry().size();
        window.showNormal();
        // The platform restores the state first and the size after it. The size it can restore is
        // the window's own, kept within its minimum and maximum (a window fitted to a small screen
        // may have an own size below its minimum): waiting for the raw own size would wait in vain.
        const QSize restorable = own.expandedTo(window.minimumSize()).boundedTo(window.maximumSize());
        (void)waitUntil([&] {
            return !window.isMaximized() && (own.isEmpty() || window.size() == restorable || window.size() != full);
        });
        settle();
        settle();
        const QString restored = where + u" at its own size "_qs + QString::number(window.width()) + u'x'
                                 + QString::number(window.height());
        problems += PageCheck(window, options, restored).run();
        problems += otherPageProblems(window, options, restored);
        window.showMaximized();
        (void)waitUntil([&] { return window.isMaximized() && window.size() == full; });
        settle();
    }
    problems += laptopScreenProblems(window, where);
    if (focused)
        focused->setFocus();
    if (!wasVisible)
        window.hide();
    problems.removeDuplicates();
    return problems;
}

::testing::AssertionResult passesWindowCheck(QWidget& window, const WindowCheckOptions& options)
{
    const QStringList problems = windowProblems(window, options);
    if (problems.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << problems.join(u'\n').toStdString();
}

QStringList partsOffScreen(QWidget& window)
{
    QStringList off;
    const QScreen* screen = window.screen();
    if (!screen)
        return {u"(no screen)"_qs};
    const QRect free = screen->availableGeometry();
    const QRect outer = window.frameGeometry();
    if (!free.contains(outer))
        off << window.objectName() + u' ' + QString::number(outer.width()) + u'x' + QString::number(outer.height())
                   + u" on a screen of "_qs + QString::number(free.width()) + u'x' + QString::number(free.height());
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>())
        if (button->isVisible() && !free.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())))
            off << button->objectName();
    return off;
}

bool scrollsToLastColumn(QAbstractItemView& view)
{
    QHeaderView* header = nullptr;
    if (auto* table = qobject_cast<QTableView*>(&view))
        header = table->horizontalHeader();
    else if (auto* tree = qobject_cast<QTreeView*>(&view))
        header = tree->header();
    if (!header)
        return false;
    int last = -1;
    for (int visual = header->count() - 1; visual >= 0 && last < 0; --visual)
        if (!header->isSectionHidden(header->logicalIndex(visual)))
            last = header->logicalIndex(visual);
    if (last < 0)
        return true;
    QScrollBar* bar = view.horizontalScrollBar();
    const int was = bar->value();
    bar->setValue(bar->maximum());
    const int left = header->sectionViewportPosition(last);
    const bool whole = left >= 0 && left + header->sectionSize(last) <= view.viewport()->width();
    bar->setValue(was);
    return whole;
}

} // namespace orv::test
