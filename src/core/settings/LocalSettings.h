#pragma once

// The settings of this user on this workstation: Orvanto.ini, read when the program starts and
// written back when it ends, and the values every part of the program takes from it (where the
// database and the messaging server are, the last user, folder and address book, the preferences
// for new e-mail). Also the list of temporary files to delete at the next start, and the keys the
// program copies into the spooler's OVSpooler.ini, and the database server's clock.

#include "DateTime.h"
#include "Errors.h"
#include "IniFile.h"

#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

class TMySQLClient;

// The values read from section ParametriGenerali, and those derived from them. Defaults apply to
// keys that are missing or do not read as their type.
struct TParametriLocali {
    static constexpr int DefaultServerSocketPort = 47110;
    static constexpr const char* DefaultDatabaseName = "Orvanto";
    static constexpr int DefaultConnectTimeoutMs = 20000;
    static constexpr const char* DefaultFontNameTextFormat = "Courier New";
    static constexpr int DefaultFontSizeTextFormat = 2;

    // The server machine: its address, else its host name (ServerAddr, ServerURL; the old key
    // ServerHost counts as ServerAddr when both are empty).
    AnsiString ServerAddr;
    AnsiString ServerURL;
    // Where the database runs: ServerAddr when not empty, else ServerURL.
    AnsiString DatabaseHost;
    // The messaging server, when it runs on another machine (ServerAddrOVSrv, ServerURLOVSrv);
    // else ServerAddr and ServerURL.
    AnsiString MsgServerAddr;
    AnsiString MsgServerURL;
    int ServerSocketPort = DefaultServerSocketPort;  // OrvantoSocketPort
    AnsiString DatabaseName = DefaultDatabaseName;   // OrvantoNomeDB
    // TimeOutConnectCli when it is above 4999, else 20000.
    int ConnectTimeoutMs = DefaultConnectTimeoutMs;
    // No connection check before each statement, message lists loaded in pages.
    bool SpeedAccess = false;
    // No instance hand-off between two running copies.
    bool NoNamedPipes = false;

    // The last session. The login takes the user from here and puts the one logged in back
    // before the settings are saved.
    AnsiString IDCurrUser;
    AnsiString NomeCurrUser;
    int IDCurrCartella = 0;
    int IDCurrRubrica = 0;
    AnsiString NomeCurrRubrica;
    int TipoCurrRubrica = 0;
    // The descriptor file name of the last external book: finds it again when a descriptor was
    // added before it (the index alone would then name another book). Empty for a stored book.
    AnsiString FileCurrRubrica;

    // New e-mail: plain text instead of HTML (EmailTextFormat "T" in any case), its font and the
    // font's HTML size step; the templates offered; where addresses are completed from.
    bool EmailTextFormatPlain = false;
    AnsiString FontNameTextFormat = DefaultFontNameTextFormat;
    int FontSizeTextFormat = DefaultFontSizeTextFormat;
    bool OnlyDefaultTemplate = false;
    bool GNoGlobalTemplates = false;
    bool AutoCompleteAddr_Rubriche = true;
    bool AutoCompleteAddr_SentEMail = true;
    // Keep the taskbar button when the main window is minimised.
    bool ShowAppInTaskbar = false;
};

// The settings of this process: defaults until LeggiParametriLocali reads the file. Read and
// changed on the GUI thread only.
extern TParametriLocali ParametriLocali;

// Orvanto.ini of this user. Until the user's own file exists, the installation's copy in the
// machine settings folder (which users cannot write) is read in its place; the first change copies
// it, less its TempFiles, into the user's file before changing it, so that the keys the
// installation set survive. Every change re-reads the file and replaces it atomically, so two
// running copies keep each other's keys. Windows that keep their own keys in ParametriGenerali
// (column layouts, window sizes) read and write them here too.
class TLocalIniFile {
public:
    static constexpr const char* SectionParametri = "ParametriGenerali";
    static constexpr const char* SectionTempFiles = "TempFiles";

    // No file at all: reads give the defaults, changes raise.
    TLocalIniFile() = default;
    // `userFile` may be empty when the user has no data folder: only `installFile` is read then.
    TLocalIniFile(std::filesystem::path userFile, std::filesystem::path installFile);

    [[nodiscard]] const std::filesystem::path& userFileName() const { return m_userFile; }
    [[nodiscard]] const std::filesystem::path& installFileName() const { return m_installFile; }
    // The file that reads look at now.
    [[nodiscard]] std::filesystem::path fileName() const;

    [[nodiscard]] IniDocument read() const;
    [[nodiscard]] AnsiString ReadString(std::string_view section, std::string_view key,
                                        std::string_view defaultValue) const;
    [[nodiscard]] int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;

    // Raise EOrvanto when the user's file cannot be written (or there is none); it is then as it was.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int value);
    void DeleteKey(std::string_view section, std::string_view key);
    // Re-reads the user's file (or the installation's copy, the first time), lets `change` edit it
    // and writes the result when it differs.
    void update(const std::function<void(IniDocument&)>& change);

private:
    std::filesystem::path m_userFile;
    std::filesystem::path m_installFile;
};

// The settings file fixed by InitIniFileName.
[[nodiscard]] TLocalIniFile& LocalIniFile();

// $XDG_CONFIG_HOME/Brennix Software/Orvanto/, created with its parents; empty when it cannot be.
[[nodiscard]] std::filesystem::path GetAppDataFolder();
// Fixes the settings file: Orvanto.ini in GetAppDataFolder(), with <etc>/Orvanto.ini read in its
// place while it does not exist (and always when there is no data folder).
void InitIniFileName();

// Reads section ParametriGenerali into ParametriLocali.
void LeggiParametriLocali();

enum class TCurrentFolder { Save, Keep };
// Writes the keys the user can change back; values equal to their defaults are removed rather
// than written, apart from the server, user, folder and address-book keys. Raises EOrvanto when the
// file cannot be written.
void SalvaParametriLocali(TCurrentFolder folder = TCurrentFolder::Save);

// Lists a temporary file for deletion at the next start. Raises EOrvanto when the path cannot be
// listed (a line break, blanks at its end) or the file cannot be written.
void AddTempFile(const std::filesystem::path& file);
// Lists several at once, in their order, with one write of the file: none when any cannot be listed.
void AddTempFiles(const std::vector<std::filesystem::path>& files);
// Deletes the listed temporary files: entries whose file is gone or deleted leave the list, those
// that cannot be deleted stay for the next time. Paths are compared case-sensitively.
void DeleteTempFiles();

// The spooler's settings file: <etc>/OVSpooler.ini.
[[nodiscard]] std::filesystem::path SpoolerIniFileName();
// Copies the database location of `settings` into OVSpooler.ini (ServerHost; OrvantoSocketPort and
// OrvantoNomeDB only when they differ from the defaults) so that the spooler on this machine uses
// the same database. A file or folder that is not writable is skipped: false, nothing raised.
bool WriteSpoolerSettings(const TParametriLocali& settings = ParametriLocali);

// The database server's current date and time, for time stamps that every workstation must agree
// on; the local time only when the server's answer cannot be parsed. A failed query raises
// EMySqlError like every statement. Without an argument: on the process's shared connection.
[[nodiscard]] TDateTime ServerNow();
[[nodiscard]] TDateTime ServerNow(TMySQLClient* conn);
