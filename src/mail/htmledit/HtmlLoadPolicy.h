#pragma once

// What a document of the HTML edit control may load. Received HTML must never reach the network
// (a remote picture tells the sender the message was read) nor read local files, so:
// - data: and about: always;
// - file: only inside our private temporary folder (where the parts of messages are decoded and
//   where the control's own documents are written) or a file the user inserted through the
//   control;
// - http, https, ftp, ws and wss only while remote content is allowed for the current document;
// - anything else never.

#include <QUrl>

#include <filesystem>
#include <vector>

namespace orv::htmledit {

class HtmlLoadPolicy {
public:
    [[nodiscard]] bool allows(const QUrl& url) const;
    // Whether the address names content on the network (which only the user's consent loads).
    [[nodiscard]] static bool isRemote(const QUrl& url);

    [[nodiscard]] bool remoteAllowed() const { return m_remote; }
    void setRemoteAllowed(bool allowed) { m_remote = allowed; }

    // A file the user chose: it may load from now on.
    void addUserFile(const std::filesystem::path& file);
    // Folders whose files may load besides the private temporary folder (tests, a second private
    // folder).
    void addFolder(const std::filesystem::path& folder);

private:
    [[nodiscard]] bool allowsFile(const std::filesystem::path& file) const;

    bool m_remote = false;
    std::vector<std::filesystem::path> m_userFiles;
    std::vector<std::filesystem::path> m_folders;
};

} // namespace orv::htmledit
