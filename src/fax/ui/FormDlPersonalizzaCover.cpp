#include "FormDlPersonalizzaCover.h"

#include "AppMessageBox.h"
#include "BXReportControl.h"
#include "BXStretchHandle.h"
#include "FormDlRprPropImage.h"
#include "FormDlRprPropLine.h"
#include "FormDlRprPropText.h"
#include "HourglassCursor.h"
#include "NamedControls.h"
#include "TextQt.h"

#include <QApplication>
#include <QComboBox>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>

using orv::fax::TCampoMF;
using orv::fax::TDesignElement;
using orv::text::fromWin1252;

namespace orv::fax::ui {

// The design surface: the grid behind, presses on controls turned into selections before the
// handles see them, presses on nothing clearing the selection.
class TDesignScene : public QGraphicsScene {
public:
    explicit TDesignScene(QObject* parent) : QGraphicsScene(0, 0, designSurfaceWidth, designSurfaceHeight, parent)
    {
        setItemIndexMethod(QGraphicsScene::NoIndex);
    }

    std::function<void(TBXReportControl*, Qt::KeyboardModifiers)> controlPressed;
    std::function<void()> emptyPressed;
    TBXStretchHandle* handles = nullptr;

protected:
    void drawBackground(QPainter* painter, const QRectF&) override
    {
        if (m_grid.isNull())
            m_grid = drawGrid();
        painter->drawPixmap(0, 0, m_grid);
    }

    void mousePressEvent(QGraphicsSceneMouseEvent* event) override
    {
        QGraphicsItem* hit = nullptr;
        for (QGraphicsItem* item : items(event->scenePos(), Qt::IntersectsItemShape, Qt::DescendingOrder)) {
            if (item == handles || item->type() == TBXReportControl::Type) {
                hit = item;
                break;
            }
        }
        if (hit && hit != handles && controlPressed)
            controlPressed(static_cast<TBXReportControl*>(hit), event->modifiers());
        else if (!hit && emptyPressed)
            emptyPressed();
        // Now the handles cover a control just selected, and take the press to drag it.
        QGraphicsScene::mousePressEvent(event);
    }

private:
    // A dot every millimetre, a line every centimetre with its number, in the disabled-text colour.
    static QPixmap drawGrid()
    {
        QPixmap grid(designSurfaceWidth, designSurfaceHeight);
        grid.fill(Qt::white);
        QPainter p(&grid);
        const QColor colour = QApplication::palette().color(QPalette::Disabled, QPalette::Text);
        p.setPen(colour);
        for (int x = 0; x < designSurfaceWidth; x += 5)
            for (int y = 0; y < designSurfaceHeight; y += 5)
                p.drawPoint(x, y);
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPointSize(7);
        font.setBold(true);
        p.setFont(font);
        const int ascent = p.fontMetrics().ascent();
        for (int x = 50; x < designSurfaceWidth; x += 50) {
            p.drawLine(x, 0, x, designSurfaceHeight - 1);
            p.drawText(x + 2, ascent + 1, QString::number(x / 50));
        }
        for (int y = 50; y < designSurfaceHeight; y += 50) {
            p.drawLine(0, y, designSurfaceWidth - 1, y);
            p.drawText(2, y + ascent + 1, QString::number(y / 50));
        }
        p.drawText(2, ascent + 1, QStringLiteral("0"));
        return grid;
    }

    QPixmap m_grid;
};

namespace {

// The surface's view: Tab leaves it (the handles are its only focusable item), Ctrl with an arrow
// key walks the elements.
class TDesignView : public QGraphicsView {
public:
    TDesignView(QGraphicsScene* scene, QWidget* parent) : QGraphicsView(scene, parent) {}

    std::function<void(int)> selectNext;

protected:
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }

    void keyPressEvent(QKeyEvent* event) override
    {
        if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier && selectNext) {
            switch (event->key()) {
            case Qt::Key_Right:
            case Qt::Key_Down:
                selectNext(1);
                return;
            case Qt::Key_Left:
            case Qt::Key_Up:
                selectNext(-1);
                return;
            default:
                break;
            }
        }
        QGraphicsView::keyPressEvent(event);
    }
};

// The size of the main window's client area, else the screen's available area.
QSize designerSize(QWidget* owner)
{
    for (QWidget* w = owner; w; w = w->parentWidget()) {
        if (auto* main = qobject_cast<QMainWindow*>(w))
            return main->centralWidget() ? main->centralWidget()->size() : main->size();
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* main = qobject_cast<QMainWindow*>(w); main && main->isVisible())
            return main->centralWidget() ? main->centralWidget()->size() : main->size();
    }
    const QScreen* screen = QApplication::primaryScreen();
    return screen ? screen->availableGeometry().size() : QSize(800, 600);
}

bool fixedWidthOf(char tipo)
{
    return tipo == 'V';
}

bool fixedHeightOf(char tipo)
{
    return tipo == 'O';
}

} // namespace

} // namespace orv::fax::ui

TFrmDlPersonalizzaCover::TFrmDlPersonalizzaCover(orv::fax::TRprMetaFile& Layout, QWidget* AOwner)
    : TFrmGenericDialog(AOwner), m_layout(Layout)
{
    HourglassCursor busy;
    setObjectName(QStringLiteral("FrmDlPersonalizzaCover"));
    setWindowTitle(QStringLiteral("Personalizza copertina"));
    m_design = std::make_unique<orv::fax::TCoverDesign>(Layout);

    edTipoCampo = new QComboBox(this);
    edTipoCampo->setObjectName(QStringLiteral("edTipoCampo"));
    edTipoCampo->addItems({QStringLiteral("Testo"), QStringLiteral("Rettangolo"), QStringLiteral("Linea orizzontale"),
                           QStringLiteral("Linea verticale"), QStringLiteral("Immagine"), QStringLiteral("Immagine firma")});
    edTipoCampo->setCurrentIndex(0);
    btAggiungi = orv::ui::namedButton(this, "btAggiungi", QStringLiteral("A&ggiungi"));
    btProprieta = orv::ui::namedButton(this, "btProprieta", QStringLiteral("&Proprietà"));
    btSpostaDietro = orv::ui::namedButton(this, "btSpostaDietro", QStringLiteral("&Sposta dietro"));
    btCancella = orv::ui::namedButton(this, "btCancella", QStringLiteral("Ca&ncella"));
    edIndPage = new QComboBox(this);
    edIndPage->setObjectName(QStringLiteral("edIndPage"));
    lbPagine = new QLabel(this);
    lbPagine->setObjectName(QStringLiteral("lbPagine"));
    lbPagine->setMinimumWidth(lbPagine->fontMetrics().horizontalAdvance(QStringLiteral("di  100")) + 4);
    btAggiungiPagina = orv::ui::namedButton(this, "btAggiungiPagina", QStringLiteral("Aggi&ungi pagina"));
    btCancellaPagina = orv::ui::namedButton(this, "btCancellaPagina", QStringLiteral("Canc&ella pagina"));

    m_scene = new orv::fax::ui::TDesignScene(this);
    Handles = new TBXStretchHandle;
    m_scene->addItem(Handles);
    m_scene->handles = Handles;
    auto* view = new orv::fax::ui::TDesignView(m_scene, this);
    ImageRpr = view;
    ImageRpr->setObjectName(QStringLiteral("ImageRpr"));
    ImageRpr->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ImageRpr->setFocusPolicy(Qt::StrongFocus);
    ImageRpr->setToolTip(QStringLiteral("Ctrl+frecce: elemento successivo o precedente; frecce: sposta; "
                                        "Maiusc+frecce: dimensiona; Invio: proprietà; Canc: elimina"));
    lbCoord = new QLabel(this);
    lbCoord->setObjectName(QStringLiteral("lbCoord"));
    std::tie(btOK, btAnnulla) = orv::ui::okCancelButtons(this);

    auto* elementRow = new QHBoxLayout;
    elementRow->addWidget(orv::ui::buddyLabel(this, QStringLiteral("&Tipo campo"), edTipoCampo));
    elementRow->addWidget(edTipoCampo);
    elementRow->addWidget(btAggiungi);
    elementRow->addWidget(btProprieta);
    elementRow->addWidget(btSpostaDietro);
    elementRow->addWidget(btCancella);
    elementRow->addStretch();
    auto* pageRow = new QHBoxLayout;
    pageRow->addWidget(orv::ui::buddyLabel(this, QStringLiteral("P&agina"), edIndPage));
    pageRow->addWidget(edIndPage);
    pageRow->addWidget(lbPagine);
    pageRow->addWidget(btAggiungiPagina);
    pageRow->addWidget(btCancellaPagina);
    pageRow->addStretch();
    auto* bottomRow = new QHBoxLayout;
    bottomRow->addWidget(lbCoord, 1);
    bottomRow->addWidget(btOK);
    bottomRow->addWidget(btAnnulla);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(elementRow);
    layout->addLayout(pageRow);
    layout->addWidget(ImageRpr, 1);
    layout->addLayout(bottomRow);

    m_scene->controlPressed = [this](TBXReportControl* control, Qt::KeyboardModifiers mods) {
        SelectControl(control, (mods & Qt::ShiftModifier) != 0);
    };
    m_scene->emptyPressed = [this] { ClearSelection(); };
    view->selectNext = [this](int step) { SelectNext(step); };
    connect(Handles, &TBXStretchHandle::ChildrenMoved, this, [this] { handlesMoved(); });
    connect(Handles, &TBXStretchHandle::DoubleClicked, this, [this] { btProprietaClick(); });
    connect(Handles, &TBXStretchHandle::DeletePressed, this, [this] { btCancellaClick(); });
    connect(btAggiungi, &QPushButton::clicked, this, [this] { btAggiungiClick(); });
    connect(btProprieta, &QPushButton::clicked, this, [this] { btProprietaClick(); });
    connect(btSpostaDietro, &QPushButton::clicked, this, [this] { btSpostaDietroClick(); });
    connect(btCancella, &QPushButton::clicked, this, [this] { btCancellaClick(); });
    connect(edIndPage, &QComboBox::currentIndexChanged, this, [this](int index) { edIndPageChange(index); });
    connect(btAggiungiPagina, &QPushButton::clicked, this, [this] { btAggiungiPaginaClick(); });
    connect(btCancellaPagina, &QPushButton::clicked, this, [this] { btCancellaPaginaClick(); });
    connect(btOK, &QPushButton::clicked, this, [this] { btOKClick(); });
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmDlPersonalizzaCover::reject);

    fillPages();
    showPage();
    resize(orv::fax::ui::designerSize(AOwner).expandedTo(minimumSizeHint()));
    edTipoCampo->setFocus();
}

TFrmDlPersonalizzaCover::~TFrmDlPersonalizzaCover()
{
    // The handles refer to the controls: let them go first.
    Handles->DetachAll();
}

QList<TBXReportControl*> TFrmDlPersonalizzaCover::Controls() const
{
    QList<TBXReportControl*> controls;
    for (const TDesignElement& e : m_design->Elements())
        if (TBXReportControl* c = ControlOf(e.Id))
            controls.append(c);
    return controls;
}

TBXReportControl* TFrmDlPersonalizzaCover::ControlOf(int ElementId) const
{
    for (QGraphicsItem* item : m_scene->items())
        if (item->type() == TBXReportControl::Type && static_cast<TBXReportControl*>(item)->ElementId() == ElementId)
            return static_cast<TBXReportControl*>(item);
    return nullptr;
}

void TFrmDlPersonalizzaCover::fillPages()
{
    const QSignalBlocker quiet(edIndPage);
    edIndPage->clear();
    for (int p = 1; p <= m_design->PageCount(); ++p)
        edIndPage->addItem(QString::number(p));
    edIndPage->setCurrentIndex(m_design->CurrentPage());
    lbPagine->setText(QStringLiteral("di  ") + QString::number(m_design->PageCount()));
    btCancellaPagina->setEnabled(m_design->CanDeletePage());
    btAggiungiPagina->setEnabled(m_design->CanAddPage());
}

void TFrmDlPersonalizzaCover::scrollToOrigin()
{
    ImageRpr->horizontalScrollBar()->setValue(ImageRpr->horizontalScrollBar()->minimum());
    ImageRpr->verticalScrollBar()->setValue(ImageRpr->verticalScrollBar()->minimum());
}

void TFrmDlPersonalizzaCover::showEvent(QShowEvent* event)
{
    TFrmGenericDialog::showEvent(event);
    if (!event->spontaneous())
        scrollToOrigin();   // the paper's top-left corner, not the middle of the surface
}

void TFrmDlPersonalizzaCover::showPage()
{
    ClearSelection();
    scrollToOrigin();
    for (QGraphicsItem* item : m_scene->items())
        if (item->type() == TBXReportControl::Type)
            delete item;
    for (const TDesignElement& e : m_design->Elements())
        makeControl(e);
}

TBXReportControl* TFrmDlPersonalizzaCover::makeControl(const TDesignElement& element)
{
    auto* control = new TBXReportControl(element.Id, element.Campo.Tipo == 'R');
    // Rectangles go behind what is already there; everything else comes on top.
    control->setZValue(element.Campo.Tipo == 'R' ? BackZ(m_scene) : FrontZ(m_scene));
    m_scene->addItem(control);
    control->UpdateFromElement(element.Campo, element.Rect, fromWin1252(element.Hint));
    return control;
}

void TFrmDlPersonalizzaCover::attach(TBXReportControl* control)
{
    const TDesignElement* e = m_design->Find(control->ElementId());
    const char tipo = e ? e->Campo.Tipo : ' ';
    Handles->Attach(control, orv::fax::ui::fixedWidthOf(tipo), orv::fax::ui::fixedHeightOf(tipo));
}

void TFrmDlPersonalizzaCover::SelectControl(TBXReportControl* Control, bool Add)
{
    if (!Control)
        return;
    if (!Add)
        Handles->DetachAll();
    attach(Control);
    enableSelectionButtons(true);
    showCoord();
}

void TFrmDlPersonalizzaCover::ClearSelection()
{
    Handles->DetachAll();
    lbCoord->clear();
    enableSelectionButtons(false);
}

void TFrmDlPersonalizzaCover::SelectNext(int Step)
{
    const auto& elements = m_design->Elements();
    if (elements.empty())
        return;
    const int count = static_cast<int>(elements.size());
    int at = Step > 0 ? -1 : count;
    if (Handles->ChildCount() == 1) {
        const int selected = Handles->Children(0)->ElementId();
        for (int i = 0; i < count; ++i)
            if (elements[static_cast<std::size_t>(i)].Id == selected)
                at = i;
    }
    const int next = ((at + Step) % count + count) % count;
    TBXReportControl* control = ControlOf(elements[static_cast<std::size_t>(next)].Id);
    SelectControl(control, false);
    if (control)
        ImageRpr->ensureVisible(control);
    ImageRpr->setFocus();
}

void TFrmDlPersonalizzaCover::enableSelectionButtons(bool enabled)
{
    btProprieta->setEnabled(enabled);
    btSpostaDietro->setEnabled(enabled);
    btCancella->setEnabled(enabled);
}

void TFrmDlPersonalizzaCover::showCoord()
{
    if (Handles->ChildCount() != 1) {
        lbCoord->clear();
        return;
    }
    const QRect r = Handles->Children(0)->Bounds();
    const auto tenths = [](int pixels) { return QString::number(static_cast<long long>(pixels) * 2); };
    lbCoord->setText(QStringLiteral("(") + tenths(r.x()) + QStringLiteral(", ") + tenths(r.y()) + QStringLiteral(") - (")
                     + tenths(r.width()) + QStringLiteral(", ") + tenths(r.height()) + QStringLiteral(")"));
}

void TFrmDlPersonalizzaCover::handlesMoved()
{
    for (int i = 0; i < Handles->ChildCount(); ++i) {
        TBXReportControl* c = Handles->Children(i);
        m_design->SetRect(c->ElementId(), c->Bounds());
    }
    Handles->BringChildrenToFront();
    showCoord();
}

void TFrmDlPersonalizzaCover::btAggiungiClick()
{
    const int kind = std::clamp(edTipoCampo->currentIndex(), 0, 5);
    const int id = m_design->AddElement(static_cast<orv::fax::TDesignKind>(kind));
    if (const TDesignElement* e = m_design->Find(id)) {
        // The new element comes selected, ready for the mouse or the arrow keys.
        SelectControl(makeControl(*e), false);
        ImageRpr->setFocus();
    }
}

void TFrmDlPersonalizzaCover::btProprietaClick()
{
    if (Handles->ChildCount() != 1)
        return;
    TBXReportControl* control = Handles->Children(0);
    const TDesignElement* e = m_design->Find(control->ElementId());
    if (!e)
        return;
    TCampoMF campo = e->Campo;
    TCampoMF sized = campo;
    orv::fax::StoreDesignRect(sized, control->Bounds());
    campo.Width = sized.Width;
    campo.Height = sized.Height;
    bool accepted = false;
    switch (campo.Tipo) {
    case 'G': {
        TFrmDlRprPropImage dialog(campo, this);
        accepted = dialog.exec() == QDialog::Accepted;
        break;
    }
    case 'O':
    case 'R':
    case 'V': {
        TFrmDlRprPropLine dialog(campo, this);
        accepted = dialog.exec() == QDialog::Accepted;
        break;
    }
    case 'T': {
        TFrmDlRprPropText dialog(campo, this);
        accepted = dialog.exec() == QDialog::Accepted;
        break;
    }
    default:
        return;   // the signature picture has no properties of its own
    }
    if (!accepted)
        return;
    const QPoint at = control->Bounds().topLeft();
    m_design->SetCampo(control->ElementId(), campo);
    e = m_design->Find(control->ElementId());
    QRect rect = e->Rect;
    rect.moveTopLeft(at);
    m_design->SetRect(e->Id, rect);
    control->UpdateFromElement(e->Campo, rect, control->toolTip());
    SelectControl(control, false);
}

void TFrmDlPersonalizzaCover::btSpostaDietroClick()
{
    // Only the screen order changes: the stored (and printed) order stays the creation order.
    Handles->SendChildrenToBack();
    ClearSelection();
}

void TFrmDlPersonalizzaCover::btCancellaClick()
{
    QList<TBXReportControl*> selected;
    for (int i = 0; i < Handles->ChildCount(); ++i)
        selected.append(Handles->Children(i));
    Handles->DetachAll();
    for (TBXReportControl* c : selected) {
        m_design->RemoveElement(c->ElementId());
        delete c;
    }
    ClearSelection();
}

void TFrmDlPersonalizzaCover::edIndPageChange(int Index)
{
    if (Index < 0 || Index == m_design->CurrentPage())
        return;
    ClearSelection();
    m_design->ChangePage(Index);
    showPage();
}

void TFrmDlPersonalizzaCover::btAggiungiPaginaClick()
{
    ClearSelection();
    if (!m_design->AddPage())
        return;
    fillPages();
    showPage();
    edTipoCampo->setFocus();
}

void TFrmDlPersonalizzaCover::btCancellaPaginaClick()
{
    if (!m_design->CanDeletePage())
        return;
    const AnsiString question =
        "Confermare eliminazione della pagina \"" + std::to_string(m_design->CurrentPage() + 1) + "\"?";
    if (AppMessageBox(question, MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
        return;
    ClearSelection();
    m_design->DeletePage();
    fillPages();
    showPage();
}

void TFrmDlPersonalizzaCover::btOKClick()
{
    ClearSelection();
    m_layout = m_design->Finish();
    accept();
}

void TFrmDlPersonalizzaCover::reject()
{
    if (AppMessageBox("Uscire senza salvare le eventuali modifiche apportate?", MsgBoxFlags::YesNo, this)
        != MsgBoxAnswer::IDYES)
        return;
    QDialog::reject();
}

bool RunPersonalizzaCover(QWidget* owner, const QString& caption, orv::fax::TRprMetaFile& layout)
{
    TFrmDlPersonalizzaCover designer(layout, owner);
    designer.setWindowTitle(caption);
    return designer.exec() == QDialog::Accepted;
}
