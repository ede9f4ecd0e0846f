#include "TempHome.h"

#include "WholeFile.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::test {

TempHome::TempHome()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvtest-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed for " + pattern);
    m_root = pattern;
    for (const auto& sub : {"config", "state", "data", "runtime", "etc", "var", "tmp", "home", "sysconfig", "sysdata"}) {
        std::filesystem::create_directories(m_root / sub);
        ::chmod((m_root / sub).c_str(), 0700);
    }
    set("HOME", m_root / "home");
    set("XDG_CONFIG_HOME", configHome());
    set("XDG_STATE_HOME", stateHome());
    set("XDG_DATA_HOME", dataHome());
    set("XDG_RUNTIME_DIR", runtimeDir());
    // The machine-wide folders too: run as root, registering the mail program writes there, and a
    // registration left on the machine must not answer a test's question. /usr/share stays for the
    // MIME database.
    set("XDG_CONFIG_DIRS", m_root / "sysconfig");
    setEnv("XDG_DATA_DIRS", (m_root / "sysdata").string() + ":/usr/share");
    set("TMPDIR", m_root / "tmp");
    set("ORVANTO_ETC", etc());
    set("ORVANTO_VAR", var());
}

TempHome::~TempHome()
{
    for (const auto& [name, value] : m_saved) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
}

void TempHome::setEnv(const std::string& name, const std::optional<std::string>& value)
{
    if (!m_saved.contains(name)) {
        const char* old = std::getenv(name.c_str());
        m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
}

void writeFile(const std::filesystem::path& file, const std::string& bytes)
{
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

std::string readFile(const std::filesystem::path& file)
{
    // Test files are small; the ceiling only stops a wrong path from reading without end.
    return orv::fileio::readWholeFile(file, std::size_t{1} << 30).value_or(std::string());
}

} // namespace orv::test
