/*
 * Brings the folder tree and the message list to a given folder and message, passing the list
 * folder 0 when the tree's selection ends up elsewhere.
 */
#include "FormMain.h"
#include "FormMainTreePanel.h"

#include "BXVLStringGrid.h"
#include "FolderTreeView.h"

void TFrmMain::ShowMsgInFolder(std::int32_t msgID, std::int32_t folderID)
{
    const TDataNode* node = SelectedNode();
    if (!node || node->ID != folderID) {
        Tree->refillTopLevel(folderID, false);
        node = SelectedNode();
    }
    // A folder the tree does not show (gone, or no longer readable) is not listed.
    List->LoadMsgList(node && node->ID == folderID ? folderID : 0, msgID);
    List->grListMsg->setFocus();
}

void TFrmMain::ShowInRefilledTree(std::int32_t folderID, std::int32_t msgID)
{
    Tree->refillTopLevel(folderID, false);
    const TDataNode* node = SelectedNode();
    // A case node may carry the same number as a folder, so its kind is tested as well.
    List->LoadMsgList(node && node->ID == folderID && node->Tipo != NodeKindCase ? folderID : 0, msgID);
    List->grListMsg->setFocus();
}
