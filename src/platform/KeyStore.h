#pragma once

#include "Errors.h"

#include <filesystem>
#include <optional>
#include <string_view>

// Keys and named text values, as the program kept them in the Windows registry, stored in an INI
// file: one section per key path ("Software\Brennix Software\Orvanto"), the path's parts joined by
// single backslashes and compared without regard to case; one "name=value" line per value; the
// key's default (unnamed) value under the name "@". A key exists when its section or a section of
// one of its sub-keys does.
//
// Every call looks at the file as it is now; every change re-reads it and replaces it atomically.
// Readers answer false or nothing when the file is missing or unreadable; writers answer false
// when the change cannot be stored, and the file is then as it was.
class KeyStore {
public:
    enum class Root {
        User,    // $XDG_CONFIG_HOME/Brennix Software/Orvanto/registry.ini
        Machine, // <machine settings folder>/registry.ini
    };
    // The name under which a key's default value is stored.
    static constexpr std::string_view DefaultValueName = "@";

    explicit KeyStore(Root root);
    explicit KeyStore(std::filesystem::path file);

    // The file of a root; empty for the user's when its folder cannot be created.
    [[nodiscard]] static std::filesystem::path fileOf(Root root);
    [[nodiscard]] const std::filesystem::path& fileName() const { return m_file; }

    [[nodiscard]] bool KeyExists(std::string_view key) const;
    // `name` empty: the key's default value.
    [[nodiscard]] bool ValueExists(std::string_view key, std::string_view name) const;
    [[nodiscard]] std::optional<AnsiString> ReadString(std::string_view key, std::string_view name) const;

    // Creates the key when missing. Refuses (false) names the file cannot hold: a value name with
    // "=", a line break or blanks at either end, or "@" itself; a value with a line break; a key
    // path with "]" or a line break.
    [[nodiscard]] bool WriteString(std::string_view key, std::string_view name, std::string_view value);
    // False when the value was not there or the change could not be stored.
    [[nodiscard]] bool DeleteValue(std::string_view key, std::string_view name);
    // Deletes the key with all its sub-keys. False when it was not there or could not be deleted.
    [[nodiscard]] bool DeleteKey(std::string_view key);

private:
    std::filesystem::path m_file;
};
