#pragma once

// Stand-ins of the desktop tools on PATH for the attachment tests.

#include "TempHome.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace orv::test {

namespace fs = std::filesystem;

// Stand-ins of the desktop tools on PATH: xdg-mime knows a program for text files only when
// ORV_TEST_DEFAULT names one; xdg-open writes its arguments into ORV_TEST_OPENED.
class DesktopTools {
public:
    explicit DesktopTools(const fs::path& folder) : m_folder(folder), m_oldPath(std::getenv("PATH"))
    {
        fs::create_directories(folder);
        script("xdg-mime", "#!/bin/sh\n"
                           "if [ \"$2\" = filetype ]; then echo text/plain; exit 0; fi\n"
                           "if [ \"$2\" = default ]; then echo \"$ORV_TEST_DEFAULT\"; exit 0; fi\n"
                           "exit 1\n");
        script("xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$ORV_TEST_OPENED.tmp\"\n"
                           "mv \"$ORV_TEST_OPENED.tmp\" \"$ORV_TEST_OPENED\"\n");
        ::setenv("PATH", (folder.string() + ":" + m_oldPath).c_str(), 1);
        ::setenv("ORV_TEST_OPENED", (folder / "opened").c_str(), 1);
        ::setenv("ORV_TEST_DEFAULT", "editor.desktop", 1);
    }
    ~DesktopTools()
    {
        ::setenv("PATH", m_oldPath.c_str(), 1);
        ::unsetenv("ORV_TEST_OPENED");
        ::unsetenv("ORV_TEST_DEFAULT");
    }
    [[nodiscard]] fs::path opened() const { return m_folder / "opened"; }

private:
    void script(const char* name, const std::string& text)
    {
        writeFile(m_folder / name, text);
        fs::permissions(m_folder / name, fs::perms::owner_all);
    }
    fs::path m_folder;
    std::string m_oldPath;
};

} // namespace orv::test
