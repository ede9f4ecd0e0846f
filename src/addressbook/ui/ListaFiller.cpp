/*
 * Turns the grid's marked rows into a row list and writes the chosen members to a list,
 * translating each outcome into a dialog result.
 */
#include "ListaFiller.h"

#include "AppMessageBox.h"
#include "BXVLStringGrid.h"
#include "HourglassCursor.h"
#include "MySqlLayer.h"
#include "RubricaEditing.h"

#include <QDialog>

std::vector<int> RigheScelte(const TBXVLStringGrid& grid)
{
    const TVLArrayInteger marked = grid.GetSelectedRows();
    if (marked.empty())
        return grid.RecordCount() > 0 ? std::vector<int>{grid.Row()} : std::vector<int>{};
    return {marked.begin(), marked.end()};
}

void ConfermaLista(QDialog& dialog, TMySQLClient* conn, std::int32_t listId, char tipoEle,
                   const std::vector<std::int32_t>& ids)
{
    try {
        // Lives only inside the try block, so the normal cursor is back before a message box
        // opens.
        const HourglassCursor busy;
        AddElementiToLista(conn, listId, tipoEle, ids);
    } catch (const ERigaEliminata& e) {
        // Handled ahead of EOrvanto so a deleted row gets its own result code.
        AppMessageBox(e.what(), MsgBoxFlags::Error, &dialog);
        dialog.done(RisultatoRigaEliminata);
        return;
    } catch (const EOrvanto& e) {
        AppMessageBox(ShownErrorText(e), MsgBoxFlags::Error, &dialog);
        dialog.reject();
        return;
    }
    dialog.accept();
}
