#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace orv::test {

// A temporary home for one test: the XDG folders (the machine-wide ones included), TMPDIR and the
// machine settings folder
// (ORVANTO_ETC, ORVANTO_VAR) point inside a fresh folder, which is removed afterwards together with
// the previous values of those variables being restored.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    [[nodiscard]] const std::filesystem::path& root() const { return m_root; }
    [[nodiscard]] std::filesystem::path configHome() const { return m_root / "config"; }
    [[nodiscard]] std::filesystem::path stateHome() const { return m_root / "state"; }
    [[nodiscard]] std::filesystem::path dataHome() const { return m_root / "data"; }
    [[nodiscard]] std::filesystem::path runtimeDir() const { return m_root / "runtime"; }
    [[nodiscard]] std::filesystem::path etc() const { return m_root / "etc"; }
    [[nodiscard]] std::filesystem::path var() const { return m_root / "var"; }

    // Sets one more variable (removes it, given nothing) for the life of this home; it is restored
    // afterwards with the others.
    void setEnv(const std::string& name, const std::optional<std::string>& value);

private:
    void set(const char* name, const std::filesystem::path& value) { setEnv(name, value.string()); }

    std::filesystem::path m_root;
    std::map<std::string, std::optional<std::string>> m_saved;
};

// Writes `bytes` to `file` as they are (creating parent folders).
void writeFile(const std::filesystem::path& file, const std::string& bytes);
// The whole file, or an empty text when it is missing or cannot be read.
[[nodiscard]] std::string readFile(const std::filesystem::path& file);

} // namespace orv::test
