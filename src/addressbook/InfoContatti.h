#pragma once

// What the recipient picker reads of the contacts it turns into recipients (TArInfoContatti), and
// the texts a recipient carries: its caption and delivery text, the name block of a fax cover, the
// e-mail header text of a whole list, and the pieces of the single-address choice.

#include "ExtBookProvider.h"
#include "ResultLists.h"
#include "VLArrays.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

class TMySQLClient;
struct TArExtRub;

// One contact being turned into recipients.
struct TArInfoContattiEle {
    std::int32_t ID = 0;          // Contatti.ID, or the record number in an external book
    AnsiString Chiave;            // the external record's key; empty for stored contacts
    std::int32_t IDGruppo = 0;    // stored contacts' group; 0 otherwise
    AnsiString Nome;              // Contatti.Nome, or the external record's name
    bool UsaEmailDitta = false;
    AnsiString Intestazione;      // name lines, then the postal address
    AnsiString AllaAttenzione;    // the person's name when the company is addressed
    TVLArrayString Recapiti;      // the delivery addresses to add (never an empty text)

    friend bool operator==(const TArInfoContattiEle&, const TArInfoContattiEle&) = default;
};
using TArInfoContatti = std::vector<TArInfoContattiEle>;

// Which stored contacts LoadInfoContatti reads.
struct TFiltroContatti {
    enum class Kind {
        Contatto,            // the contact `ID`
        Gruppo,              // the contacts of group `ID`
        RubricaSenzaGruppo,  // the contacts of book `ID` outside any group
        ListaContatti,       // the contacts that distribution list `ID` holds itself
        Rubrica,             // every contact of book `ID`, in and outside its groups
    };
    Kind kind = Kind::Contatto;
    std::int32_t ID = 0;
};

// The stored contacts of `filter` in the books' order (name, then ID), each with its addresses of
// delivery kind `tipo` (a Recapiti.Tipo code): with `allAutomatic` every default and automatic one
// (defaults first, in entry order), else the default only; a company-first person takes its
// company's addresses and name block as GetRecapitoContatto does. Reads one statement for the whole
// set (and two for the company records of company-first persons), however many contacts it holds.
// A contact without an address of the kind has none.
[[nodiscard]] TArInfoContatti LoadInfoContatti(TMySQLClient* conn, const TFiltroContatti& filter, int tipo,
                                               bool allAutomatic);
// Record `row` of external book `book`: its name, key and address of delivery kind `tipo`.
// Provider failures pass through with the book's own text.
[[nodiscard]] TArInfoContattiEle LoadInfoContattoEsterno(ExtBookProvider& provider, TArExtRub* books, int book,
                                                         int row, int tipo);

// --- Texts of a recipient -----------------------------------------------------------------------

// The caption of a recipient: "name" <address>, the address alone when the name is blank.
[[nodiscard]] AnsiString RecipientDescrizione(const AnsiString& nome, const AnsiString& address);
// The delivery text: the formatted recipient for e-mail (mode 1), the bare number for fax and SMS.
[[nodiscard]] AnsiString RecipientRecapito(int modo, const AnsiString& nome, const AnsiString& address);
// The name block followed by CR LF (unless it ends with one) and the postal address, trimmed.
[[nodiscard]] AnsiString IntestazioneContatto(std::string_view nominativo, std::string_view indirizzo);
// The e-mail header text of a list: the Recapito of every recipient (kind 3), depth first, each
// text once (compared without regard to case), empty ones left out, joined by "; ".
[[nodiscard]] AnsiString TestoResultList(const TElementi& elementi);

// --- Choosing one address of a contact ---------------------------------------------------------

// The address inside a formatted recipient: the text after "<", without a closing ">", trimmed;
// any other text trimmed as it is.
[[nodiscard]] AnsiString RecapitoDaFormattato(std::string_view text);
// The name with a note from the chosen address: name + " - " + note, the note alone without a name.
[[nodiscard]] AnsiString NomeConNota(const AnsiString& nome, const AnsiString& nota);

// What the address choice shows of a stored contact.
struct TContattoScelta {
    AnsiString Nome;
    char TipoContatto = ' ';
    std::int32_t IDSocieta = 0;
    AnsiString Societa;   // NomeSocieta, or the company record's name
};
// The contact `id`; empty when it is gone.
[[nodiscard]] std::optional<TContattoScelta> LeggiContattoScelta(TMySQLClient* conn, std::int32_t id);

// Whether stored contact `id` has more than one address of kind `tipo` (both sides counted).
[[nodiscard]] bool HasMoreRecapitiDB(TMySQLClient* conn, std::int32_t id, int tipo);
// Whether record `row` of external book `book` has more than one address of delivery kind `tipo`,
// its own and its company's counted together.
[[nodiscard]] bool HasMoreRecapitiEsterno(ExtBookProvider& provider, TArExtRub* books, int book, int row, int tipo);
