/*
 * Decides whether a URL may load in the document. Network schemes follow one switch, while local
 * files must be among the user's files or inside a permitted folder. Paths are resolved both when
 * they are added and when they are checked, so that the comparisons work on real locations.
 */
#include "HtmlLoadPolicy.h"

#include "Paths.h"

#include <system_error>

namespace orv::htmledit {

namespace {

// The path with links and "." / ".." resolved, so that "private/../../etc/passwd" or a link planted
// in a message's folder cannot pass for a file inside it. Empty when it cannot be resolved.
std::filesystem::path resolved(const std::filesystem::path& p)
{
    std::error_code ec;
    auto r = std::filesystem::weakly_canonical(p, ec);
    return ec ? std::filesystem::path{} : r;
}

// Compares whole path components, not characters: "/t/m" holds "/t/m/a.png" but not "/t/mm/a.png".
// Both paths must already be resolved.
bool isInside(const std::filesystem::path& file, const std::filesystem::path& folder)
{
    if (file.empty() || folder.empty())
        return false;
    auto f = file.begin();
    for (auto d = folder.begin(); d != folder.end(); ++d, ++f) {
        if (d->empty())
            continue;   // the trailing separator of "dir/"
        if (f == file.end() || *f != *d)
            return false;
    }
    return f != file.end();
}

} // namespace

bool HtmlLoadPolicy::isRemote(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https" || scheme == u"ftp" || scheme == u"ws" || scheme == u"wss";
}

bool HtmlLoadPolicy::allows(const QUrl& url) const
{
    const QString scheme = url.scheme().toLower();
    if (scheme == u"data" || scheme == u"about")
        return true;
    if (isRemote(url))
        return m_remote;
    if (scheme == u"file")
        return url.host().isEmpty() && allowsFile(url.toLocalFile().toStdString());
    // Schemes not named above are refused.
    return false;
}

bool HtmlLoadPolicy::allowsFile(const std::filesystem::path& file) const
{
    const auto real = resolved(file);
    if (real.empty())
        return false;
    for (const auto& user : m_userFiles) {
        if (real == user)
            return true;
    }
    for (const auto& folder : m_folders) {
        if (isInside(real, folder))
            return true;
    }
    // A temporary folder that cannot be obtained counts as a refusal, so the exception does not
    // reach the caller.
    try {
        return isInside(real, resolved(orv::paths::privateTempFolder()));
    } catch (const std::exception&) {
        return false;
    }
}

void HtmlLoadPolicy::addUserFile(const std::filesystem::path& file)
{
    // The resolved path is stored, so a link added here covers the file it led to at that moment.
    // A path that cannot be resolved is left out silently.
    if (auto r = resolved(file); !r.empty())
        m_userFiles.push_back(r);
}

void HtmlLoadPolicy::addFolder(const std::filesystem::path& folder)
{
    if (auto r = resolved(folder); !r.empty())
        m_folders.push_back(r);
}

} // namespace orv::htmledit
