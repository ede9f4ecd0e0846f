#pragma once

// Contacts held in memory before they are shown or stored: the imported book (TArRubrica) with its
// contacts, groups (folders of the source) and distribution lists. Every importer (other mail
// programs' books, vCard, CSV, LDIF) fills one; the address-book window shows it as an external
// book, the exchange commands store it. A contact met a second time, and a list member that is a
// contact elsewhere in the book, is a link entry: its entry ID and its three links locate the one
// real entry. Links are followed only through ResolveContatto, which never leaves an array.

#include "MapiProps.h"

#include <cstdint>
#include <memory>
#include <vector>

// One contact, or the own record of a distribution list.
struct TArContattiEle {
    bool IsLista = false;          // the entry is a distribution list
    AnsiString EntryID;            // the source's entry ID, one character per byte
    // 0: the entry is itself a contact; n > 0: it stands for contact n - 1 of the array chosen by
    // the next two fields: group LinkGruppo - 1, else member array of list LinkLista - 1, else the
    // book's own contacts.
    std::int32_t LinkContatto = 0;
    std::int32_t LinkGruppo = 0;
    std::int32_t LinkLista = 0;
    std::int32_t ID = 0;           // Contatti.ID of a stored contact; 0 for entries from outside
    AnsiString NomeGruppo;         // the group (or list) the contact belongs to

    AnsiString Nome;               // display name
    AnsiString Prefisso, Titolo, PrimoNome, SecondoNome, RagSoc, Iniziali, Suffisso;
    TVLArrayString Alias;          // nicknames
    AnsiString Via, CAP, Localita, Provincia, Nazione;
    AnsiString NomeSocieta;
    AnsiString ViaSoc, CAPSoc, LocalitaSoc, ProvinciaSoc, NazioneSoc;
    AnsiString Dipartimento, Ufficio, Posizione, Professione;
    // Own delivery addresses.
    TVLArrayString Telefoni, Fax, EMail, Web, Cellulari;
    // The company's delivery addresses.
    TVLArrayString TelefoniSoc, FaxSoc, EMailSoc, WebSoc, CellulariSoc;
    bool UsaEmailDitta = false;    // the company's addresses come first
    AnsiString CercaPersone;       // pager number
    AnsiString CodiceFiscale;      // fiscal code or VAT number
    AnsiString Note;
    AnsiString Coniuge, Figli;
    char Sesso = ' ';              // 'F', 'M' or ' '
    AnsiString Compleanno, Anniversario;   // "yyyy-mm-dd" from the sources

    friend bool operator==(const TArContattiEle&, const TArContattiEle&) = default;
};
using TArContatti = std::vector<TArContattiEle>;
// Entries of a book found by a search; they point into the book and live no longer than it.
using TAr_pContatto = std::vector<const TArContattiEle*>;

struct TArGruppiEle {
    AnsiString Nome;
    TArContatti Contatti;
};
using TArGruppi = std::vector<TArGruppiEle>;

struct TArListeDistrEle {
    TArContattiEle Lista;          // IsLista set, Nome = the list's name
    TArContatti Membri;
};
using TArListeDistr = std::vector<TArListeDistrEle>;

// One imported book.
struct TArRubrica {
    TArContatti Contatti;
    TArGruppi Gruppi;
    TArListeDistr Liste;
};

// A list met while reading, with the source's object that gives its members.
class TOutlookObject;
struct TDistListFound {
    TArContattiEle Lista;
    std::shared_ptr<TOutlookObject> Item;   // null for sources that read members by entry ID
};
using TArDistList = std::vector<TDistListFound>;

// Empties every text and list and zeroes every other field.
void ClearContattoEle(TArContattiEle& c);

// Fills `c` (cleared first) from the 50 values of a contact row, in the order of ContactPropTags();
// values whose tag or type does not match their column change nothing. With `version8` no entry is
// taken for a list. True when the row has a non-blank display name.
bool FillContattoFromProps(TArContattiEle& c, const TMapiRow& props, bool version8);

// The real entry behind `entry`: the entry itself when it is no link, or when its link points
// outside the array it names.
[[nodiscard]] const TArContattiEle& ResolveContatto(const TArRubrica& book, const TArContattiEle& entry) noexcept;

// Where an entry ID occurs first in a book.
struct TContattoPos {
    bool Found = false;
    int Contatto = -1;   // index in the book's contacts, a group's contacts or a list's members
    int Gruppo = -1;
    int Lista = -1;
};
// Searches, comparing entry IDs exactly: the book's contacts, each group's contacts, the lists' own
// records (list index only), each list's members. An empty ID is never found.
[[nodiscard]] TContattoPos FindContattoByEntryID(const TArRubrica& book, const AnsiString& entryID) noexcept;
// The links of a link entry to position `pos`.
void SetLinks(TArContattiEle& entry, const TContattoPos& pos) noexcept;

// Which entries a prepared book keeps.
namespace FiltroContatti {
inline constexpr int Tutti = 0;
inline constexpr int EMail = 1;
inline constexpr int Fax = 2;
inline constexpr int Cellulare = 3;
} // namespace FiltroContatti

// What PrepareRubrica did.
struct TPrepareResult {
    int Gruppi = 0;          // groups left
    int LinkPersi = 0;       // group links and list members dropped because their entry was gone
};

// Filters and sorts every array (lists, groups, the book), sorts groups and lists, re-links group
// links and list members by entry ID and removes empty groups and lists.
TPrepareResult PrepareRubrica(int filter, TArRubrica& book);
// Keeps, in order, the entries whose resolved contact has a non-blank first own address of the
// filter's kind or, failing that, a non-blank first company address. Filter 0 keeps all.
void FilterContattiByKind(int filter, const TArRubrica& book, TArContatti& contacts);
// Stable, ascending by the upper-cased display name of the resolved entry.
void SortContatti(const TArRubrica& book, TArContatti& contacts);
void SortGruppi(TArRubrica& book);
void SortListe(TArRubrica& book);
// Gives every link entry of every group and list its links again from its entry ID, pointing at a
// real entry (never a link or a list's own record); one without entry ID, or whose entry is gone,
// is dropped. Real entries stay. Returns the number dropped.
int AggiustaListeDistr(TArRubrica& book);
void RemoveEmptyGroupsLists(TArRubrica& book);
// Gives list members that were met only inside their list a group named after the list.
void ListMembersToGroups(TArRubrica& book);
