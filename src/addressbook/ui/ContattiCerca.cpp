#include "ContattiCerca.h"

#include "AppExceptionHandler.h"
#include "LocalSettings.h"
#include "NamedControls.h"
#include "RubricheTree.h"
#include "ToolBarIcons.h"
#include "qt/TextQt.h"

#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// A layout text longer than this is damaged, not a layout.
constexpr std::size_t maxColsLayout = 255;

} // namespace

TContattiCerca::TContattiCerca(TMySQLClient* conn, QWidget* parent) : QWidget(parent)
{
    edCerca = new QLineEdit(this);
    edCerca->setObjectName(QStringLiteral("edCerca"));
    edCerca->setMaxLength(static_cast<int>(MaxTestoRicerca));
    lbCerca = orv::ui::buddyLabel(this, QStringLiteral("Ce&rca"), edCerca);
    edCercaSu = new QComboBox(this);
    edCercaSu->setObjectName(QStringLiteral("edCercaSu"));
    RiempiCercaSu(edCercaSu);
    edCercaSu->setCurrentIndex(0);
    lbCercaSu = orv::ui::buddyLabel(this, QStringLiteral("s&u"), edCercaSu);
    btCerca = orv::ui::namedButton(this, "btCerca", QString());
    btCerca->setIcon(orv::ui::StandardIcon(QStyle::SP_FileDialogContentsView, this));
    btCerca->setToolTip(QStringLiteral("Cerca"));
    btCerca->setAccessibleName(QStringLiteral("Cerca"));
    grContatti = new TContattiGrid(conn, this);
    grContatti->setObjectName(QStringLiteral("grContatti"));
    const std::string layoutText =
        LocalIniFile().ReadString(TLocalIniFile::SectionParametri, "grContattiCols", "");
    if (!layoutText.empty() && layoutText.size() <= maxColsLayout)
        grContatti->SetColsLayout(layoutText);
    grContatti->KeepColumnsVisible();

    auto* row = new QHBoxLayout;
    row->addWidget(lbCerca);
    row->addWidget(edCerca, 1);
    row->addWidget(lbCercaSu);
    row->addWidget(edCercaSu);
    row->addWidget(btCerca);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(row);
    layout->addWidget(grContatti, 1);
    orv::ui::tabOrder({edCerca, edCercaSu, btCerca, grContatti});
    setFocusProxy(edCerca);

    edCerca->installEventFilter(this);
    connect(btCerca, &QPushButton::clicked, this, orv::ui::guarded([this] { Cerca(); }));
    connect(edCercaSu, &QComboBox::activated, this, orv::ui::guarded([this] {
                Cerca();
                edCerca->setFocus();
            }));
    grContatti->OnRowSelection = [this](TBXVLStringGrid* grid) {
        if (grid->RecordCount() > 0 && OnChoose)
            OnChoose();
    };
}

void TContattiCerca::SetQuery(const TContattiQuery& query, QAbstractButton* button)
{
    m_query = query;
    m_button = button;
}

void TContattiCerca::Cerca()
{
    grContatti->Search(-1, nullptr, m_query, orv::text::toWin1252(edCerca->text()), edCercaSu->currentIndex(),
                       SelectID, m_button);
}

bool TContattiCerca::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edCerca && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter searches here; it confirms only from the grid.
            orv::ui::guarded([this] { Cerca(); })();
            return true;
        }
        if (key == Qt::Key_Down) {
            grContatti->setFocus();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
