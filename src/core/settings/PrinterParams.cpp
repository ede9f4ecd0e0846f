/*
 * Converts printer parameters between the struct and key=value text, and stores the same keys in
 * the spooler's settings file. Both writers take their pairs from one shared list, while the
 * reader matches upper-cased literals of its own, so a new key has to be added in both places.
 */
#include "PrinterParams.h"

#include "IniFile.h"
#include "LocalSettings.h"
#include "TextChars.h"
#include "Win1252.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace {

constexpr const char* keyNome = "NomeStampante";
constexpr const char* keyCopie = "NumCopie";
constexpr const char* keyOrient = "OrientHorz";
constexpr const char* keyFormato = "FormatoFoglio";
constexpr const char* keyAlimentazione = "Alimentazione";
constexpr const char* keyFronteRetro = "FronteRetro";

// Lines separated by CR LF, LF or CR alone: rows written by other programs use any of them.
std::vector<std::string_view> lines(std::string_view text)
{
    std::vector<std::string_view> out;
    std::size_t start = 0;
    // The loop runs one step past the last character so that a final line without a break is still
    // taken. For CR LF the LF finds an empty piece, which is dropped: "a\r\nb" gives "a" and "b".
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
            if (i > start)
                out.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

int copiesOf(std::string_view value)
{
    // Text that is not a number, "0" and "-3" give 1; "5000" gives 999.
    const auto n = orv::ini::parseInteger(value);
    if (!n || *n < 1)
        return 1;
    return std::min(*n, MaxNumCopie);
}

AnsiString oneLine(std::string_view value)
{
    AnsiString out(value);
    std::replace_if(out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return out;
}

std::array<std::pair<const char*, AnsiString>, 6> keyValues(const TParamsStampante& p)
{
    // The blank written for portrait is trimmed away on reading, so it compares unequal to "S" and
    // gives false again.
    return {{{keyNome, oneLine(p.NomeStampante)},
             {keyCopie, std::to_string(p.NumCopie)},
             {keyOrient, p.OrientHorz ? "S" : " "},
             {keyFormato, oneLine(p.FormatoFoglio)},
             {keyAlimentazione, oneLine(p.Alimentazione)},
             {keyFronteRetro, std::to_string(p.FronteRetro)}}};
}

} // namespace

TParamsStampante StrToParamsStampante(const std::filesystem::path& FileName, std::string_view Text)
{
    // Declared outside the block because Text becomes a view into it and is read until the loop
    // ends.
    std::string fileText;
    if (!FileName.empty()) {
        fileText = orv::ini::readSettingsFile(FileName).value_or(std::string());
        Text = fileText;
    }
    TParamsStampante p;
    for (const std::string_view line : lines(Text)) {
        const auto eq = line.find('=');
        // Without "=" the whole line is the key and the value is empty, so a bare "NumCopie" line
        // sets 1 copy. Section headers match no key, and keys count whatever section they stand
        // in.
        const std::string key = orv::chars::upperAscii(orv::chars::trimBlanks(line.substr(0, eq)));
        const std::string_view value = eq == std::string_view::npos ? std::string_view() : orv::chars::trimBlanks(line.substr(eq + 1));
        if (key == "NOMESTAMPANTE")
            p.NomeStampante = AnsiString(value);
        else if (key == "NUMCOPIE")
            p.NumCopie = copiesOf(value);
        else if (key == "ORIENTHORZ")
            p.OrientHorz = orv::chars::upperAscii(value) == "S";
        else if (key == "FORMATOFOGLIO")
            p.FormatoFoglio = AnsiString(value);
        else if (key == "ALIMENTAZIONE")
            p.Alimentazione = AnsiString(value);
        else if (key == "FRONTERETRO")
            p.FronteRetro = orv::ini::parseInteger(value).value_or(0);
    }
    return p;
}

AnsiString ParamsStampanteToStr(const TParamsStampante& Params)
{
    if (Params.NomeStampante.empty())
        return {};
    AnsiString out;
    for (const auto& [key, value] : keyValues(Params))
        out.append(key).append("=").append(value).append("\r\n");
    return out;
}

void SalvaStampanteSpooler(const TParamsStampante& Params)
{
    const auto file = SpoolerIniFileName();
    try {
        orv::ini::updateFile(file, [&](IniDocument& doc) {
            // Unlike the text form, an empty printer name is written too, which replaces an
            // earlier choice in the file.
            for (const auto& [key, value] : keyValues(Params)) {
                // A hand-edited file may repeat a key, and the spooler reads the last one.
                while (doc.removeKey(TLocalIniFile::SectionParametri, key)) {
                }
                doc.setValue(TLocalIniFile::SectionParametri, key, value);
            }
        });
    } catch (const EOrvanto& e) {
        throw EOrvanto("Impossibile salvare la stampante dello spooler nel file \"" + orv::text::utf8ToWin1252(file.string()) + "\".\r\n"
                       + e.what());
    }
}
