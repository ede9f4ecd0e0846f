#pragma once

// The attachment panel of the e-mail editor (between the header rows and the body): the list of
// the message's attachments, its pop-up menu, adding files, opening, saving and removing them.
// It owns the list, the menu and the file icons; the attachments themselves stay in the message
// record the window edits, which it reaches through IEditorAttachHost. A change of the list and
// the list emptied are reported as signals.

#include "BFSMsg.h"
#include "FileIcons.h"

#include <QStringList>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <vector>

class QAction;
class QListWidget;
class QMenu;
class QSplitter;

// What the attachment panel asks of the editor it sits in.
class IEditorAttachHost {
public:
    // The message written or read: its attachment list is what the panel shows and changes.
    virtual TBFSMsg& editedMsg() = 0;
    // The record an attachment of the stored message is read from.
    [[nodiscard]] virtual TBFSMsg storedRecordForAttachments() const = 0;
    // Connects an item of the panel's menu to its command through the window's guard.
    virtual void connectItem(QAction* item, std::function<void()> command) = 0;
    // Enables an item only when its command is connected.
    virtual void enableItem(QAction* item, bool enabled) = 0;

protected:
    ~IEditorAttachHost() = default;
};

class TEditorAttachPanel : public QWidget {
    Q_OBJECT
public:
    // The panel is the upper pane of `splitter`, hidden until it has something to show.
    TEditorAttachPanel(IEditorAttachHost& host, QSplitter* splitter);

    // The files "Inserisci allegato" chose and the file an attachment is saved to (proposed name
    // in, empty when cancelled); tests answer them.
    static std::function<QStringList(QWidget* owner)> ChooseAttachFiles;
    static std::function<QString(QWidget* owner, const QString& proposed)> ChooseAttachSaveFile;

    QListWidget* lvAttach = nullptr;
    QMenu* PopupMenuAttach = nullptr;
    QAction* popmnAttachOpen = nullptr;
    QAction* popmnAttachSave = nullptr;
    QAction* popmnAttachSaveAll = nullptr;
    QAction* popmnAttachElimina = nullptr;

    // Shows the message's attachments, one row of names high at first.
    void fillAttachList();
    // Appends a file from disk to the attachments and shows it.
    void AddAttachmentFile(const std::filesystem::path& path);
    void mnvcInsertAttachmentClick();
    // Brings the pop-up menu up to date with the selection.
    void PopupMenuAttachPopup();
    void popmnAttachOpenClick();
    void popmnAttachSaveClick();
    void popmnAttachSaveAllClick();
    void popmnAttachEliminaClick();
    void lvAttachDblClick();
    // True when the key was used here.
    bool lvAttachKeyDown(int key);

signals:
    // The attachment list changed: the message has something to save.
    void changed();
    // The last attachment was removed and the panel hidden.
    void emptied();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] bool readOnly();
    void addAttachItem(const TAttachListEle& e);
    [[nodiscard]] std::vector<int> selectedAttachments();
    void showAttachPanel();

    IEditorAttachHost& m_host;
    QSplitter* m_splitter;
    TImageList m_iconList;
    TVLArrayString m_iconCache;
    int m_fixedIcons = 0;
};
