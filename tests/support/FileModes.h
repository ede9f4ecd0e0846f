#pragma once

// Files this process may not read, also where the tests run as root: root reads any file whatever
// its mode through two capabilities (overriding read, write and search permission), which these
// take away so that a file of mode 0 is refused to root as to any user.

#include <filesystem>

namespace orv::test {

// While it lives, this thread opens files by their modes (root loses the two capabilities from its
// effective set and gets them back afterwards; other users are unchanged).
class ScopedFileModesBind {
public:
    ScopedFileModesBind();
    ~ScopedFileModesBind();
    ScopedFileModesBind(const ScopedFileModesBind&) = delete;
    ScopedFileModesBind& operator=(const ScopedFileModesBind&) = delete;

private:
    unsigned m_effective = 0;
    bool m_lowered = false;
};

// For a child process before it runs its program (QProcess's child process modifier): the program
// opens files by their modes, root included. Async-signal-safe.
void bindFileModesInChild() noexcept;

// Writes `bytes` to `file` and takes every permission from it (mode 0).
void writeUnreadableFile(const std::filesystem::path& file, const std::string& bytes);

} // namespace orv::test
