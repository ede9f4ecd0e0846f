#pragma once

// What the contact editor decides without widgets: the display-name rules, the line a delivery
// address shows in its list, the default of a kind, the check before a person becomes a company,
// the provinces of the province picker, and the contact read and saved as one set of values.

#include "Recapiti.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class TMySQLClient;

// --- Display name ---------------------------------------------------------------------------------

// Rule 0 keeps the user's own text; the others compose the name from the parts.
inline constexpr int MostraComePersonalizzato = 0;

// The entries of the naming list: eight for a person, six for a company (LatoSocieta).
[[nodiscard]] const std::vector<const char*>& MostraComeTesti(char kind);
// A stored rule made valid for the list of `kind`: below 0 gives 0, past the list its last entry.
[[nodiscard]] int ClampMostraComeTipo(char kind, int stored) noexcept;

struct TNomeParti {
    AnsiString Prefisso, Titolo, RagSoc, PrimoNome, SecondoNome, Suffisso, Alias;
};
// The name rule `rule` of the list of `kind` gives: the parts trimmed, empty ones skipped, one blank
// between the others. Rule 0 and rules outside the list give an empty text.
[[nodiscard]] AnsiString ComposeNome(char kind, int rule, const TNomeParti& parts);

// --- Delivery-address lists -----------------------------------------------------------------------

// The six lists of the editor: the contact's own phones, e-mails and web sites, then the company's.
namespace ListaRecapiti {
inline constexpr int Telefoni = 0;
inline constexpr int EMails = 1;
inline constexpr int Webs = 2;
inline constexpr int TelefoniSoc = 3;
inline constexpr int EMailsSoc = 4;
inline constexpr int WebsSoc = 5;
inline constexpr int Count = 6;
} // namespace ListaRecapiti
using TListeRecapiti = std::array<TArRecapito, ListaRecapiti::Count>;

// The list of an address of kind `tipo` on side `side`: 5 e-mail, 6 web, any other kind a phone;
// ' ' the own lists, any other side the company's.
[[nodiscard]] int ListaOfRecapito(char side, int tipo) noexcept;
[[nodiscard]] char LatoOfLista(int lista) noexcept;

// The line of an address in its list: the address, " (" kind ")" for kinds other than e-mail and
// web (when the kind has a name), " - " and the trimmed note with each CR LF as one blank.
[[nodiscard]] AnsiString RecapitoLineText(const TRecapito& r);

// A check mark clicked on entry `index`: it becomes the default of its kind in `list`, every other
// entry of that kind loses the default (a web site also its automatic flag).
void MakeDefaultRecapito(TArRecapito& list, std::size_t index);

// Before saving: every kind present in the list gets a default, the first entry of the kind when
// none is.
void FixDefaultRecapiti(TArRecapito& list);

// --- Person to company ------------------------------------------------------------------------------

// What a person carries that a company cannot hold.
struct TDatiSoloPersona {
    AnsiString PrimoNome, SecondoNome, Iniziali, Suffisso, Coniuge, Figli;
    bool UsaEmailDitta = false;
    int SessoIndex = 2;                  // 0 male, 1 female, 2 not given
    bool Compleanno = false, Anniversario = false;   // the date boxes ticked
    // The company tab.
    AnsiString ViaSoc, CAPSoc, LocalitaSoc, ProvinciaSoc, NazioneSoc, PrefissoSoc, NomeSocieta;
    AnsiString Dipartimento, Ufficio, Posizione, Professione;
    bool UsaContattoEsistente = false;
    bool ListeSocietaVuote = true;
};
// True when the person can become a company: every text empty after trimming, every box off, the
// sex on "not given", the company lists empty.
[[nodiscard]] bool PuoDiventareSocieta(const TDatiSoloPersona& d);

inline constexpr const char* CambioTipoNonConsentito =
    "Impossibile modificare il tipo di contatto in società poiché risultano presenti dei dati o nella "
    "linguetta Società o non congruenti con il nuovo tipo: è necessario prima spostare o eliminare tali dati.";

// --- Provinces ------------------------------------------------------------------------------------

struct TProvincia {
    const char* Nome;
    const char* Sigla;
};
inline constexpr std::size_t ProvinceCount = 103;
// The provinces of the picker, in its order, each with its two-letter code.
[[nodiscard]] const std::array<TProvincia, ProvinceCount>& Province() noexcept;
// The position of the province whose code is `sigla` exactly; -1 when none.
[[nodiscard]] int ProvinciaOfSigla(std::string_view sigla) noexcept;

// --- The contact row ------------------------------------------------------------------------------

// The columns of Contatti the editor reads and writes, as stored.
struct TContattoDati {
    std::int32_t IDRubrica = 0;            // read only: saving never moves a contact
    char TipoContatto = LatoProprio;
    AnsiString Prefisso, Titolo, RagSoc, PrimoNome, SecondoNome, Iniziali, Suffisso, Alias;
    int MostraComeTipo = 0;
    AnsiString Nome, Note, Coniuge, Figli;
    char Sesso = 'N';
    AnsiString Compleanno, Anniversario;   // "yyyy-mm-dd"; empty or "0" when not given
    AnsiString Via, CAP, Localita, Provincia, Nazione;
    AnsiString ViaSoc, CAPSoc, LocalitaSoc, ProvinciaSoc, NazioneSoc;
    char UsaEmailDitta = ' ';
    AnsiString PrefissoSoc;
    std::int32_t IDSocieta = 0;
    AnsiString NomeSocieta, Dipartimento, Ufficio, Posizione, Professione;

    friend bool operator==(const TContattoDati&, const TContattoDati&) = default;
};

// The row of contact `id` (texts trimmed), or nothing when it is gone.
[[nodiscard]] std::optional<TContattoDati> LoadContattoDati(TMySQLClient* conn, std::int32_t id);
// Its delivery addresses in the six lists, in the order Tipo, Predefinito, ID_AUTO.
[[nodiscard]] TListeRecapiti LoadListeRecapiti(TMySQLClient* conn, std::int32_t id);
// The stored name (Contatti.Nome) of contact `id`; empty when it is gone.
[[nodiscard]] AnsiString NomeContatto(TMySQLClient* conn, std::int32_t id);
// The current name of contact `id` when it is a company with a name; empty otherwise.
[[nodiscard]] AnsiString NomeSocietaCollegata(TMySQLClient* conn, std::int32_t id);

inline constexpr const char* ErroreIDRubricaZero = "Errore in FormEdContatto: IDRubrica = 0";

// One save of the editor.
struct TContattoSalvataggio {
    bool Modifica = false;          // edit an existing contact; else insert a new one
    std::int32_t IDRubrica = 0;     // insert only
    std::int32_t IDGruppo = 0;      // insert only
    std::int32_t ID = -1;           // edit only
    TContattoDati Dati;
    bool RecapitiCambiati = false;
    TListeRecapiti Liste;
    AnsiString NomeCaricato;        // the name as opened; a new name re-points stored messages
};

// What a save did: the contact's ID (the new one on insert), and a notice for the user when it
// saved something else than the editor showed (empty otherwise).
struct TContattoSalvato {
    std::int32_t ID = -1;
    AnsiString Avviso;
};

// The notice of a person saved without its company, which another workstation deleted while the
// editor was open; `nome` is the company's name kept in the person's row.
[[nodiscard]] AnsiString AvvisoSocietaEliminata(const AnsiString& nome);

// Saves the contact as the editor confirms it: a company loses what only a person carries (both
// dates "0", sex 'N'); the row is updated or inserted, the delivery addresses (when changed)
// replaced with a default for every kind, and the sender names of stored messages follow a new
// name, all in one transaction. A person's company is held (shared) while the person is written:
// when another workstation deleted it meanwhile, the person is saved without the link and keeps
// the company's name (the one the deletion kept in the stored row, or the editor's), and the
// notice says so. A new contact without a book raises ErroreIDRubricaZero before anything is
// written; a contact, or the book or group of a new one, that another workstation deleted
// meanwhile raises ERigaEliminata (RubricaEditing.h) with nothing written.
[[nodiscard]] TContattoSalvato SalvaContatto(TMySQLClient* conn, const TContattoSalvataggio& save);
