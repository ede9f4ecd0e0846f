// The commands of the address-book window that change the stored books: the editors of books,
// lists, groups and contacts, contacts added to lists, moved and deleted.

#include "FormRubriche.h"

#include "ListViewItems.h"

#include "AppExceptionHandler.h"
#include "AppMessageBox.h"
#include "ContattiGrid.h"
#include "EventWait.h"
#include "FolderTreeView.h"
#include "FormAddContattiToLista.h"
#include "FormAddGruppiToLista.h"
#include "FormDlSpostaContatto.h"
#include "FormEdContatto.h"
#include "FormEdGruppo.h"
#include "FormEdListaDistr.h"
#include "FormEdRubrica.h"
#include "VLArrays.h"
#include "HourglassCursor.h"
#include "ListViewItems.h"
#include "ListaFiller.h"
#include "RubricaEditing.h"
#include "RubricaModifiche.h"
#include "RubricheTree.h"
#include "TextChars.h"
#include "qt/TextQt.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDrag>
#include <QDragMoveEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <optional>

namespace {

// Captions are held as Windows-1252 text, so they are converted here before being joined to the
// QString labels of the dialogs.
QString quotedQ(const AnsiString& text)
{
    return QStringLiteral("\"") + orv::text::fromWin1252(text) + QStringLiteral("\"");
}

// Gives -1 for a node that carries no data, so callers can compare the result with a NodoRubrica
// kind without testing the data first.
int kindOf(const QTreeWidgetItem* node)
{
    const TDataNode* d = NodeData(node);
    return d ? d->Tipo : -1;
}

// The fallback is 0 here, not -1 as in kindOf. A missing node therefore has to be noticed through
// its kind, and not through this value.
std::int32_t idOf(const QTreeWidgetItem* node)
{
    const TDataNode* d = NodeData(node);
    return d ? d->ID : 0;
}

// Runs a command from a control of `window`: a change another workstation held up is told there
// and the window goes on as it was (nothing was written); anything else goes to the global handler.
void run(QWidget* window, const std::function<void()>& command)
{
    orv::ui::runGuarded([&] { return orv::ui::tellRefusedChange(window, command); });
}

} // namespace

// Connects the menu items, the "new contact" menu and the tool buttons to their commands. Each
// command runs through run(), so a refused change or an exception is dealt with before it gets
// back into Qt's signal code. A new command needs the same wrapper.
void TFrmRubriche::wireCommands()
{
    connect(mnvcFileNuovaRubrica, &QAction::triggered, this, [this] { run(this, [this] { EditingRubricaClick(TOrigine::Nuovo); }); });
    connect(mnvcFileNuovaLista, &QAction::triggered, this, [this] { run(this, [this] { EditingListaClick(TOrigine::Nuovo); }); });
    connect(mnvcFileNuovoGruppo, &QAction::triggered, this, [this] { run(this, [this] { EditingGruppoClick(TOrigine::Nuovo); }); });
    connect(mnvcFileNuovoContattoPersona, &QAction::triggered, this,
            [this] { run(this, [this] { EditingContattoClick(TOrigine::Nuovo, ' '); }); });
    connect(mnvcFileNuovoContattoSocieta, &QAction::triggered, this,
            [this] { run(this, [this] { EditingContattoClick(TOrigine::Nuovo, 'X'); }); });
    connect(mnvcFileNuovoContattoDaLista, &QAction::triggered, this,
            [this] { run(this, [this] { mnvcFileNuovoContattoDaListaClick(); }); });
    connect(mnvcFileProprieta, &QAction::triggered, this, [this] { run(this, [this] { mnvcFileProprietaClick(); }); });
    connect(mnvcFileSpostaContatto, &QAction::triggered, this,
            [this] { run(this, [this] { mnvcFileSpostaContattoClick(); }); });
    connect(mnvcFileElimina, &QAction::triggered, this, [this] { run(this, [this] { mnvcFileEliminaClick(); }); });
    // The sub-menu shows its two kinds; the button adds to a list straight away.
    connect(mnvcFileNuovoContatto, &QMenu::aboutToShow, this, [this] {
        // mnvcFileNuovoContattoClick hides both items while a list is selected. Showing them again
        // each time the menu opens keeps that state from lasting into a later opening.
        mnvcFileNuovoContattoPersona->setVisible(true);
        mnvcFileNuovoContattoSocieta->setVisible(true);
    });
    // This button has no entry in the table below because its counterpart is a QMenu, which has no
    // action of its own there to trigger; the handler decides between the menu and the list
    // dialog.
    connect(btNuovoContatto, &QToolButton::clicked, this, [this] { run(this, [this] { mnvcFileNuovoContattoClick(); }); });

    // These buttons trigger their menu action and do not call the command themselves, so button
    // and menu item share one path, including the guard set up above.
    const std::pair<QToolButton*, QAction*> buttons[] = {
        {btNuovaRubrica, mnvcFileNuovaRubrica}, {btNuovoGruppo, mnvcFileNuovoGruppo},
        {btNuovaLista, mnvcFileNuovaLista},     {btProprieta, mnvcFileProprieta},
        {btSpostaContatto, mnvcFileSpostaContatto}, {btElimina, mnvcFileElimina},
    };
    for (const auto& [button, action] : buttons) {
        QAction* a = action;
        connect(button, &QToolButton::clicked, a, &QAction::trigger);
    }
}

// --- Helpers -------------------------------------------------------------------------------------

bool TFrmRubriche::treeHasFocus() const
{
    // QWidget::focusWidget gives the child of the window that last received the focus, even while
    // the window is not the active one. The properties and delete commands rely on this to choose
    // between the tree node and the grid's contacts.
    return focusWidget() == TreeRubriche;
}

// Without a node the whole tree is rebuilt. The id -3 is meant to match no book, and the refresh
// then falls back to the first node; -1 would not do, since it selects nothing. With a node, its
// children are read again and the node itself is selected, so pointers to its old children must
// not be used afterwards.
void TFrmRubriche::refreshSelecting(QTreeWidgetItem* node)
{
    if (!node)
        RefreshTreeRubriche(nullptr, true, NodoRubrica::Rubrica, -3);
    else
        RefreshTreeRubriche(node, true, kindOf(node), idOf(node));
}

// Throws EOrvanto with the caller's text when the node is null or at the top level, so the result
// is never null and callers use it unchecked.
QTreeWidgetItem* TFrmRubriche::parentOf(QTreeWidgetItem* node, const char* assertion) const
{
    if (!node || !node->parent())
        throw EOrvanto(assertion);
    return node->parent();
}

// Grid rows count from 1 while IDContatti counts from 0: row 3 is IDContatti[2]. An empty grid, a
// row below 1 or a row beyond the ids gives -1, which callers take as "no contact".
std::int32_t TFrmRubriche::currentContact() const
{
    const int row = grContatti->Row();
    if (grContatti->RecordCount() == 0 || row < 1 || static_cast<std::size_t>(row) > IDContatti.size())
        return -1;
    return IDContatti[static_cast<std::size_t>(row - 1)];
}

// Works on row numbers first and turns them into contact ids last. With IDContatti {11, 12, 13}
// and row 2 selected the result is {12}; if the grid answers that row 3 is the one to keep, keepId
// becomes 13. An empty grid gives no ids and a keepId of -1.
std::vector<std::int32_t> TFrmRubriche::selectedContacts(std::int32_t& keepId) const
{
    keepId = -1;
    if (grContatti->RecordCount() == 0)
        return {};
    TVLArrayInteger rows = grContatti->GetSelectedRows();
    if (rows.empty())
        rows.push_back(grContatti->Row());
    // Must come before RowsToIDs, which overwrites the row numbers in `rows` with contact ids. The
    // row is also translated to an id at once, because row numbers change when the grid is
    // reloaded.
    const int keep = grContatti->RowToKeepAfterRemove(rows);
    if (keep >= 1 && static_cast<std::size_t>(keep) <= IDContatti.size())
        keepId = IDContatti[static_cast<std::size_t>(keep - 1)];
    RowsToIDs(IDContatti, rows);
    return {rows.begin(), rows.end()};
}

// --- Books, lists and groups ---------------------------------------------------------------------

void TFrmRubriche::EditingRubricaClick(TOrigine from)
{
    QTreeWidgetItem* node = TreeRubriche->currentItem();
    // The dialog gets this variable and it is read again after exec(): for a new book it then
    // names the node to select, and in edit mode a value of -1 means the book is no longer there
    // to be selected.
    std::int32_t id = -1;
    auto mode = TFrmEdRubrica::TEditMode::Insert;
    if (from == TOrigine::Proprieta) {
        if (kindOf(node) != NodoRubrica::Rubrica)
            throw EOrvanto("Errore in EditingRubricaClick - 1");
        id = idOf(node);
        mode = TFrmEdRubrica::TEditMode::Edit;
    }
    TFrmEdRubrica dlg(mode, this, id, m_conn);
    if (dlg.exec() == QDialog::Accepted)
        RefreshTreeRubriche(nullptr, true, NodoRubrica::Rubrica, id);
    else if (mode == TFrmEdRubrica::TEditMode::Edit && id == -1)
        refreshSelecting(node->parent());
    // The focus goes back to the tree because the next properties or delete command looks at it to
    // decide what it acts on.
    TreeRubriche->setFocus();
}

void TFrmRubriche::EditingListaClick(TOrigine from)
{
    QTreeWidgetItem* node = TreeRubriche->currentItem();
    if (!node)
        throw EOrvanto("Errore in EditingListaClick - 1");
    std::int32_t id = -1;
    auto mode = TFrmEdListaDistr::TEditMode::Insert;
    QTreeWidgetItem* book = nullptr;
    if (from == TOrigine::Proprieta && kindOf(node) == NodoRubrica::Lista) {
        // The properties of a list need its direct parent, while a new list may start from any
        // node below the book and so climbs to it through GetRubricaNode.
        book = parentOf(node, "Errore in EditingListaClick - 1");
        id = idOf(node);
        mode = TFrmEdListaDistr::TEditMode::Edit;
    } else {
        int ext = -1;
        book = GetRubricaNode(node, ext);
        // An index of 0 or more marks an external book, which takes no new lists. A null book
        // means that GetRubricaNode has already reported the problem and closed the window, so
        // nothing more is shown.
        if (!book || ext >= 0)
            return;
    }
    if (kindOf(book) != NodoRubrica::Rubrica)
        return;
    // The dialog takes the id of the book and the list's own id. After acceptance `id` selects the
    // list under its book; if an edit ends with -1, the book is read again without the list.
    TFrmEdListaDistr dlg(mode, this, idOf(book), id, m_conn);
    dlg.lbParent->setText(QStringLiteral("Lista della rubrica ") + quotedQ(RubricaNodeCaption(book)));
    if (dlg.exec() == QDialog::Accepted)
        RefreshTreeRubriche(book, true, NodoRubrica::Lista, id);
    else if (mode == TFrmEdListaDistr::TEditMode::Edit && id == -1)
        refreshSelecting(node->parent());
    TreeRubriche->setFocus();
}

void TFrmRubriche::EditingGruppoClick(TOrigine from)
{
    QTreeWidgetItem* node = TreeRubriche->currentItem();
    if (from == TOrigine::Nuovo) {
        if (!node)
            throw EOrvanto("Errore in EditingGruppoClick - 1");
        // A new group goes beside a selected group and not inside it: from a group the command
        // moves up to the book or list that holds it. Groups do not nest, so a group whose parent
        // is missing or is itself a group is reported as an invalid hierarchy and closes the
        // window.
        QTreeWidgetItem* parent = node;
        if (kindOf(node) == NodoRubrica::Gruppo) {
            parent = node->parent();
            if (!parent || kindOf(parent) == NodoRubrica::Gruppo) {
                failAndClose("Errore in EditingGruppoClick: gerarchia gruppi non valida");
                return;
            }
        }
        if (kindOf(parent) == NodoRubrica::Rubrica) {
            std::int32_t id = -1;
            TFrmEdGruppo dlg(TFrmEdGruppo::TEditMode::Insert, this, idOf(parent), id, m_conn);
            dlg.lbParent->setText(QStringLiteral("Gruppo della rubrica ") + quotedQ(RubricaNodeCaption(parent)));
            if (dlg.exec() == QDialog::Accepted)
                RefreshTreeRubriche(parent, true, NodoRubrica::Gruppo, id);
        } else if (kindOf(parent) == NodoRubrica::Lista) {
            // On a list nothing new is created: the dialog offers the groups of the list's book,
            // to be added to the list.
            QTreeWidgetItem* book = parentOf(parent, "Errore in EditingGruppoClick - 2");
            TFrmAddGruppiToLista dlg(idOf(book), this, idOf(parent), m_conn);
            dlg.setWindowTitle(dlg.windowTitle() + QStringLiteral(" ") + quotedQ(RubricaNodeCaption(parent)));
            dlg.lbRubrica->setText(QStringLiteral("Gruppi della rubrica ") + quotedQ(RubricaNodeCaption(book)));
            // There are three outcomes: accepted reads the list again, RisultatoRigaEliminata
            // reads the book again because the list itself can no longer be selected, and anything
            // else leaves the tree alone.
            const int result = dlg.exec();
            if (result == QDialog::Accepted)
                refreshSelecting(parent);
            else if (result == RisultatoRigaEliminata)
                refreshSelecting(book);
        }
        TreeRubriche->setFocus();
        return;
    }

    if (kindOf(node) != NodoRubrica::Gruppo)
        throw EOrvanto("Errore in EditingGruppoClick - 2");
    QTreeWidgetItem* parent = parentOf(node, "Errore in EditingGruppoClick - 2");
    // A group seen under a list is only a reference to a group of the book, so its properties are
    // not opened from there.
    if (kindOf(parent) == NodoRubrica::Lista)
        return;
    if (kindOf(parent) == NodoRubrica::Gruppo) {
        failAndClose("Errore in EditingGruppoClick: gerarchia gruppi non valida - 2");
        return;
    }
    std::int32_t id = idOf(node);
    TFrmEdGruppo dlg(TFrmEdGruppo::TEditMode::Edit, this, idOf(parent), id, m_conn);
    dlg.lbParent->setText(QStringLiteral("Gruppo della rubrica ") + quotedQ(RubricaNodeCaption(parent)));
    if (dlg.exec() == QDialog::Accepted)
        RefreshTreeRubriche(parent, true, NodoRubrica::Gruppo, id);
    else if (id == -1)
        refreshSelecting(parent);
    TreeRubriche->setFocus();
}

// --- Contacts ------------------------------------------------------------------------------------

void TFrmRubriche::AddContattiToLista(QTreeWidgetItem* list)
{
    // The contacts offered come from the book that holds the list, so `list` must be a list node
    // with a parent.
    QTreeWidgetItem* book = parentOf(list, "Errore in AddContattiToLista - 1");
    TFrmAddContattiToLista dlg(idOf(book), this, idOf(list), m_conn);
    dlg.setWindowTitle(dlg.windowTitle() + QStringLiteral(" ") + quotedQ(RubricaNodeCaption(list)));
    dlg.lbRubrica->setText(QStringLiteral("Contatti della rubrica ") + quotedQ(RubricaNodeCaption(book)));
    const int result = dlg.exec();
    if (result == RisultatoRigaEliminata) {
        refreshSelecting(book);
        return;
    }
    if (result != QDialog::Accepted)
        return;
    // With the list itself selected, reloading the grid is enough and the current contact stays
    // current. When the command came from a group below the list, the list's children are read
    // again and the selection moves up to the list.
    if (TreeRubriche->currentItem() == list)
        RefreshContatti(list, currentContact());
    else
        refreshSelecting(list);
}

void TFrmRubriche::mnvcFileNuovoContattoClick()
{
    QTreeWidgetItem* node = TreeRubriche->currentItem();
    const bool list = kindOf(node) == NodoRubrica::Lista;
    // The visibility is set before the choice below, so the two kinds, person and company, are on
    // offer only where a contact can be created.
    mnvcFileNuovoContattoPersona->setVisible(!list);
    mnvcFileNuovoContattoSocieta->setVisible(!list);
    if (list)
        AddContattiToLista(node);
    else
        mnvcFileNuovoContatto->popup(btNuovoContatto->mapToGlobal(QPoint(0, btNuovoContatto->height())));
}

void TFrmRubriche::mnvcFileNuovoContattoDaListaClick()
{
    QTreeWidgetItem* node = TreeRubriche->currentItem();
    if (kindOf(node) == NodoRubrica::Lista)
        AddContattiToLista(node);
}

void TFrmRubriche::EditingContattoClick(TOrigine from, char kind)
{
    QTreeWidgetItem* node = TreeRubriche->currentItem();
    if (!node)
        throw EOrvanto("Errore in EditingContattoClick - 1");
    // A group below a list counts as that list. There a new contact means adding existing ones to
    // the list, and the properties command does nothing.
    QTreeWidgetItem* list = nullptr;
    if (kindOf(node) == NodoRubrica::Lista)
        list = node;
    else if (kindOf(node) == NodoRubrica::Gruppo && kindOf(node->parent()) == NodoRubrica::Lista)
        list = node->parent();
    if (from == TOrigine::Nuovo && list) {
        AddContattiToLista(list);
        return;
    }
    if (list)
        return;
    std::int32_t contactId = -1;
    if (from == TOrigine::Proprieta) {
        contactId = currentContact();
        if (contactId < 0)
            return;
    }

    int ext = -1;
    QTreeWidgetItem* book = GetRubricaNode(node, ext);
    if (!book || ext >= 0)
        return;
    // Group 0 stands for a contact directly in the book. A selected group must hang directly under
    // the book found above; otherwise the command stops with an exception before a contact could
    // be given a mismatched book and group.
    std::int32_t group = 0;
    if (kindOf(node) == NodoRubrica::Gruppo) {
        if (parentOf(node, "Errore in EditingContattoClick - 2") != book)
            throw EOrvanto("Errore in EditingContattoClick - 2");
        group = idOf(node);
    }

    // The first argument is 0 for a new contact and 1 for an existing one. contactId is read again
    // after exec() to select the contact's row.
    TFrmEdContatto dlg(from == TOrigine::Nuovo ? 0 : 1, this, group, idOf(book), contactId, kind, m_conn);
    // A new contact goes into the group chosen in the tree; one edited belongs to its row's group.
    QString gruppo;
    if (from == TOrigine::Nuovo) {
        if (group > 0)
            gruppo = orv::text::fromWin1252(RubricaNodeCaption(node));
    } else if (grContatti->RecordCount() > 0) {
        gruppo = grContatti->GetCellID(ContattiCol::Gruppo, grContatti->Row()).trimmed();
    }
    // A contact without a group has an empty group cell, and the label then names the book
    // instead.
    dlg.lbParent->setText(gruppo.isEmpty()
                              ? QStringLiteral("Contatto della rubrica ") + quotedQ(RubricaNodeCaption(book))
                              : QStringLiteral("Contatto del gruppo \"") + gruppo + QStringLiteral("\""));
    const int result = dlg.exec();
    // When the row behind the dialog is gone the whole book is read again. Otherwise the grid is
    // reloaded after acceptance, and also whenever contactId is -1, as it is for a new contact
    // that was given no id.
    if (result == RisultatoRigaEliminata)
        refreshSelecting(book);
    else if (result == QDialog::Accepted || contactId == -1)
        RefreshContatti(node, contactId);
}

void TFrmRubriche::mnvcFileProprietaClick()
{
    // Without the focus in the tree the command means the current contact of the grid, whichever
    // node is selected.
    if (!treeHasFocus()) {
        EditingContattoClick(TOrigine::Proprieta);
        return;
    }
    switch (kindOf(TreeRubriche->currentItem())) {
    case NodoRubrica::Rubrica: EditingRubricaClick(TOrigine::Proprieta); break;
    case NodoRubrica::Lista: EditingListaClick(TOrigine::Proprieta); break;
    case NodoRubrica::Gruppo: EditingGruppoClick(TOrigine::Proprieta); break;
    default: break;
    }
}

// --- Moving --------------------------------------------------------------------------------------

void TFrmRubriche::mnvcFileSpostaContattoClick()
{
    QTreeWidgetItem* node = TreeRubriche->currentItem();
    std::int32_t keepId = -1;
    const std::vector<std::int32_t> ids = selectedContacts(keepId);
    if (ids.empty() || !node) {
        (void)TreeDrop->TakeDropTarget();
        return;
    }
    moveContacts(node, ids, keepId);
}

void TFrmRubriche::moveContacts(QTreeWidgetItem* node, const std::vector<std::int32_t>& ids, std::int32_t keepId)
{
    // Taken before any of the returns below, so a target left by a drag serves this move only. It
    // is null when the move came from the menu or the button.
    QTreeWidgetItem* drop = TreeDrop->TakeDropTarget();
    // Describes where the contacts come from. IDRubrica is always the stored book: the parent of a
    // list or group, or the node itself. A group below a list and other kinds of node cannot be a
    // source and end the command.
    TOrigineSposta o;
    o.Kind = kindOf(node);
    o.ID = idOf(node);
    if (o.Kind == NodoRubrica::Lista) {
        o.IDRubrica = idOf(parentOf(node, "Errore in mnvcFileSpostaContattoClick - KNode.Parent = nil - lista"));
    } else if (o.Kind == NodoRubrica::Gruppo) {
        QTreeWidgetItem* parent = parentOf(node, "Errore in mnvcFileSpostaContattoClick - KNode.Parent = nil - gruppo");
        if (kindOf(parent) != NodoRubrica::Rubrica)
            return;
        o.IDRubrica = idOf(parent);
    } else if (o.Kind == NodoRubrica::Rubrica) {
        o.IDRubrica = o.ID;
    } else {
        return;
    }
    // Text of blanks only does not count as a search: "  " is trimmed to nothing and gives false.
    o.Searching = !orv::chars::trim(orv::text::toWin1252(edCerca->text())).empty();
    // Only stored books are collected as possible destinations; top-level nodes of other kinds,
    // such as external books, are skipped.
    for (int i = 0; i < TreeRubriche->topLevelItemCount(); ++i)
        if (QTreeWidgetItem* b = TreeRubriche->topLevelItem(i); kindOf(b) == NodoRubrica::Rubrica)
            o.Rubriche.push_back({idOf(b), RubricaNodeCaption(b)});
    const std::vector<TDestinazione> dest = LeggiDestinazioniSposta(m_conn, o);

    TFrmDlSpostaContatto dlg(this);
    // The entries are added in the order of `dest` and must stay so, because the chosen index is
    // used directly to look up the destination.
    for (const TDestinazione& d : dest)
        dlg.edSpostaIn->addItem(orv::text::fromWin1252(d.Caption));
    // A drop preselects the node it landed on; without one nothing is selected. Confirming with no
    // choice leaves the index at -1, and the command then ends without moving anything.
    dlg.edSpostaIn->setCurrentIndex(drop ? DestinazioneDelDrop(dest, kindOf(drop), idOf(drop)) : -1);
    if (dlg.exec() != QDialog::Accepted)
        return;
    const int chosen = dlg.edSpostaIn->currentIndex();
    if (chosen < 0 || static_cast<std::size_t>(chosen) >= dest.size())
        return;
    const TDestinazione& d = dest[static_cast<std::size_t>(chosen)];

    if (o.Kind == NodoRubrica::Lista) {
        // The hourglass lives inside the try block, so it is gone before the catch shows its
        // message. The book is then read again, since one of the lists no longer exists.
        try {
            const HourglassCursor busy;
            SpostaContattiFraListe(m_conn, ids, o.ID, d.ID);
        } catch (const ERigaEliminata& e) {
            AppMessageBox(e.what(), MsgBoxFlags::Error, this);
            refreshSelecting(node->parent());
            return;
        }
    } else {
        // The question comes up only when the book changes and some contacts are in lists of other
        // books than the destination. Moving from book 3 to a group of book 5, Yes moves them and
        // takes them out of those lists, No moves them and leaves the lists alone, and Cancel
        // moves nothing.
        bool togliDaListe = false;
        if (d.IDRubrica != o.IDRubrica && ContattiInListeDiAltreRubriche(m_conn, ids, d.IDRubrica)) {
            const MsgBoxAnswer a = AppMessageBox(DomandaSpostaFraRubriche(), MsgBoxFlags::YesNoCancel, this);
            if (a == MsgBoxAnswer::IDCANCEL)
                return;
            togliDaListe = a == MsgBoxAnswer::IDYES;
        }
        bool moved = false;
        {
            const HourglassCursor busy;
            // A destination that is a book passes group 0, so the contacts end up directly in the
            // book without a group.
            moved = SpostaContattiInRubrica(m_conn, ids, d.IDRubrica, d.Kind == NodoRubrica::Gruppo ? d.ID : 0,
                                            togliDaListe);
        }
        if (!moved) {
            // The destination went while the user chose it: which one is told, and the tree is read again.
            const bool bookGone = !LeggiNomeRiga(m_conn, TRigaRubrica::Rubrica, d.IDRubrica);
            AppMessageBox(RigaRubricaInfo(bookGone ? TRigaRubrica::Rubrica : TRigaRubrica::Gruppo).Eliminata,
                          MsgBoxFlags::Error, this);
            refreshSelecting(nullptr);
            return;
        }
    }
    RefreshContatti(node, keepId);
}

// --- Deleting ------------------------------------------------------------------------------------

void TFrmRubriche::mnvcFileEliminaClick()
{
    QTreeWidgetItem* node = TreeRubriche->currentItem();
    if (!node)
        return;
    // Refused by the server, the deletion wrote nothing: the tree and the grid stay as they are.
    orv::ui::tellRefusedChange(this, [&] {
        // The focus, not the selection, decides: the same command deletes the tree node or the
        // contacts chosen in the grid.
        if (treeHasFocus())
            deleteTreeNode(node);
        else
            deleteContacts(node);
    });
}

void TFrmRubriche::deleteTreeNode(QTreeWidgetItem* node)
{
    const AnsiString name = RubricaNodeCaption(node);
    const std::int32_t id = idOf(node);
    auto ask = [this](const AnsiString& question) {
        return AppMessageBox(question, MsgBoxFlags::YesNo, this) == MsgBoxAnswer::IDYES;
    };
    auto refuse = [this](const AnsiString& text) { AppMessageBox(text, MsgBoxFlags::Error, this); };

    switch (kindOf(node)) {
    case NodoRubrica::Rubrica: {
        // Checked before asking, so the user is not made to confirm a deletion that would be
        // refused.
        if (!RubricaVuota(m_conn, id))
            return refuse(RifiutoEliminaRubrica(name));
        if (!ask(DomandaEliminaRubrica(name)))
            return;
        bool done = false;
        {
            const HourglassCursor busy;
            // Called once the question has closed and the hourglass is set, so the windows can
            // repaint before the deletion, which may wait on the database.
            orv::events::letWindowsCatchUp();
            done = EliminaRubrica(m_conn, id);
        }
        // The book may have changed since the first check, so the deletion can still report
        // failure; the user gets the same refusal and the tree stays as it is.
        if (!done)
            return refuse(RifiutoEliminaRubrica(name));
        // The whole tree again, on its first node.
        RefreshTreeRubriche(nullptr, true, NodoRubrica::Rubrica, -3);
        // With the last book gone there is no node left to select, so the grid is emptied
        // explicitly.
        if (TreeRubriche->topLevelItemCount() == 0)
            RefreshContatti(nullptr, -1);
        return;
    }
    case NodoRubrica::Lista: {
        // The parent is fetched before anything is deleted: it is the node to refresh afterwards,
        // and a list without one stops the command with nothing written.
        QTreeWidgetItem* parent = parentOf(node, "Errore in mnvcFileEliminaClick - KNode.Parent = nil");
        if (!ListaVuota(m_conn, id))
            return refuse(RifiutoEliminaLista(name));
        if (!ask(DomandaEliminaLista(name)))
            return;
        bool done = false;
        {
            const HourglassCursor busy;
            orv::events::letWindowsCatchUp();
            done = EliminaLista(m_conn, id);
        }
        if (!done)
            return refuse(RifiutoEliminaLista(name));
        refreshSelecting(parent);
        break;
    }
    case NodoRubrica::Gruppo: {
        QTreeWidgetItem* parent = parentOf(node, "Errore in mnvcFileEliminaClick - KNode.Parent = nil");
        // Under a list the group is only taken out of that list, so it need not be empty. Under a
        // book the group itself is deleted, which is refused while it still holds something.
        if (kindOf(parent) == NodoRubrica::Lista) {
            if (!ask(DomandaEliminaGruppoDaLista(name, RubricaNodeCaption(parent))))
                return;
            const HourglassCursor busy;
            orv::events::letWindowsCatchUp();
            TogliGruppoDaLista(m_conn, id, idOf(parent));
        } else {
            if (!GruppoVuoto(m_conn, id))
                return refuse(RifiutoEliminaGruppo(name));
            if (!ask(DomandaEliminaGruppo(name)))
                return;
            bool done = false;
            {
                const HourglassCursor busy;
                orv::events::letWindowsCatchUp();
                done = EliminaGruppo(m_conn, id);
            }
            if (!done)
                return refuse(RifiutoEliminaGruppo(name));
        }
        // The parent is selected again and shows its contacts.
        refreshSelecting(parent);
        break;
    }
    default: break;
    }
}

void TFrmRubriche::deleteContacts(QTreeWidgetItem* node)
{
    QTreeWidgetItem* list = nullptr;
    // In a list the contacts are only removed from the list. For a group below a list the command
    // does nothing, since its contacts belong there through the group and not one by one.
    if (kindOf(node) == NodoRubrica::Lista)
        list = node;
    else if (kindOf(node) == NodoRubrica::Gruppo && kindOf(node->parent()) == NodoRubrica::Lista)
        return;
    std::int32_t keepId = -1;
    const std::vector<std::int32_t> ids = selectedContacts(keepId);
    if (ids.empty())
        return;
    const bool several = ids.size() > 1;
    AnsiString question;
    {
        // The hourglass is optional because only a deletion of several contacts shows it while the
        // question is prepared. The block ends before the message box, so the question appears
        // with the normal cursor.
        std::optional<HourglassCursor> busy;
        if (several)
            busy.emplace();
        const AnsiString nome = orv::chars::trim(
            orv::text::toWin1252(grContatti->GetCellID(ContattiCol::Nome, grContatti->Row())));
        // The check for lists outside the book runs only when the contacts themselves are to be
        // deleted; for a removal from a list the && skips that database query.
        question = DomandaEliminaContatti(ids.size(), nome, list ? RubricaNodeCaption(list) : AnsiString(),
                                          !list && ContattiInListeFuoriRubrica(m_conn, ids));
    }
    if (AppMessageBox(question, MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
        return;
    {
        // Another workstation may hold the contacts: the window shows that it waits, with the
        // question gone.
        const HourglassCursor busy;
        orv::events::letWindowsCatchUp();
        if (list)
            TogliContattiDaLista(m_conn, ids, idOf(list));
        else
            EliminaContatti(m_conn, ids);
    }
    // Reloads the same node and makes current the contact chosen by selectedContacts before the
    // rows went away; -1 when none was left.
    RefreshContatti(node, keepId);
}

// --- Keys ----------------------------------------------------------------------------------------

void TFrmRubriche::TreeRubricheKeyDown(QKeyEvent* event, bool& handled)
{
    handled = false;
    // A disabled delete command leaves `handled` false, so the key is not consumed and goes on to
    // the control.
    if (event->key() == Qt::Key_Delete && mnvcFileElimina->isEnabled()) {
        mnvcFileEliminaClick();
        handled = true;
    }
}

void TFrmRubriche::grContattiKeyDown(QKeyEvent* event, bool& handled)
{
    // The tree's handler serves the grid as well, because mnvcFileEliminaClick finds out from the
    // focus which of the two is meant.
    TreeRubricheKeyDown(event, handled);
}

bool TFrmRubriche::commandEvent(QObject* watched, QEvent* event)
{
    // Only key presses on the tree or the grid are considered, which also makes the casts to
    // QKeyEvent below valid.
    if (event->type() != QEvent::KeyPress || (watched != TreeRubriche && watched != grContatti))
        return false;
    // Filled in by the handler through the lambda's reference. If the command throws, it is still
    // false, and the key is reported as not taken.
    bool handled = false;
    run(this, [&] {
        if (watched == TreeRubriche)
            TreeRubricheKeyDown(static_cast<QKeyEvent*>(event), handled);
        else
            grContattiKeyDown(static_cast<QKeyEvent*>(event), handled);
    });
    return handled;
}
