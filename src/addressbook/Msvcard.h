#pragma once

// Contacts as vCards (".vcf" files, e-mail attachments): the model of one card, its line reader and
// writer, and the one correspondence between a card and a contact (the exchange record, or the
// contact editor's request for a new contact). The model holds a fixed subset: name, formatted
// name, nickname, two postal addresses, eight telephone numbers, six e-mail addresses,
// organisation, title, role, note and two URLs; other properties are not written, and reading
// counts them by name. Cards are read by the rules of the version they state (2.1, or 3.0 and 4.0
// with their TYPE lists, backslash escapes and folding) and in the charset each property states;
// they are written as 2.1, non-ASCII values in UTF-8 quoted-printable. The model's texts are
// Windows-1252 bytes.

#include "ExchangeRecords.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string_view>
#include <vector>

// The lines of a card, pointing into its text; the parts take (remove) the lines they read.
using TmsLines = std::vector<std::string_view>;

// The charset of a card's values that do not state one: found from the bytes (UTF-8 when they are
// IsUtf8WithNonAscii, else Windows-1252), or as the file said.
enum class TVCardCharset { Auto, Windows1252, Utf8 };

// How the values of a card are read.
struct TmsReadRules {
    bool Version3 = false;   // VERSION 3.0 or 4.0: backslash escapes, folding removes one blank
    bool Utf8 = false;       // values without CHARSET are UTF-8
};

namespace orv::services {
struct TContactEditRequest;
}

// Properties of cards that the contact did not take, by property name (upper case).
using TVCardNonLetti = std::map<AnsiString, int>;

// A set of the members of an enumeration with at most 32 members.
template <typename E>
class TmsSet {
public:
    [[nodiscard]] bool Has(E e) const noexcept { return (m_bits & bit(e)) != 0; }
    void Include(E e) noexcept { m_bits |= bit(e); }
    [[nodiscard]] bool Empty() const noexcept { return m_bits == 0; }
    friend bool operator==(const TmsSet&, const TmsSet&) = default;

private:
    static constexpr std::uint32_t bit(E e) noexcept { return std::uint32_t{1} << static_cast<unsigned>(e); }
    std::uint32_t m_bits = 0;
};

// The enumerations in the order of their token tables.
enum class TmsAddressType { msaDomestic, msaInternational, msaPostal, msaParcel, msaHome, msaWork };
enum class TmsPhoneType {
    mstPreferred, mstWork, mstHome, mstVoice, mstFax, mstMessaging, mstCellular, mstPager, mstBBS, mstModem,
    mstCar, mstISDN, mstVideo
};
enum class TmsEmailType {
    mseDefault, mseAOL, mseAppleLink, mseATTMail, mseCompuserve, mseeWorld, mseInternet, mseIBM, mseMCI,
    msePowerShare, mseProdigy, mseTelex, mseX400
};
enum class TmsURLType { msuHome, msuWork };
using TmsAddressAttributes = TmsSet<TmsAddressType>;
using TmsPhoneAttributes = TmsSet<TmsPhoneType>;

// The tokens that stand for the members in a card, in member order.
inline constexpr std::array<const char*, 6> MsAddressTokens = {"DOM", "INTL", "POSTAL", "PARCEL", "HOME", "WORK"};
inline constexpr std::array<const char*, 13> MsPhoneTokens = {"PREF", "WORK", "HOME", "VOICE", "FAX", "MSG", "CELL",
                                                              "PAGER", "BBS", "MODEM", "CAR", "ISDN", "VIDEO"};
inline constexpr std::array<const char*, 13> MsEmailTokens = {"",        "AOL",     "APPLELINK", "ATTMAIL", "CIS",
                                                              "EWORLD",  "INTERNET", "IBMMAIL",  "MCIMAIL", "POWERSHARE",
                                                              "PRODIGY", "TLX",     "X400"};
inline constexpr std::array<const char*, 2> MsURLTokens = {"HOME", "WORK"};

// Reads one property out of a card's lines: finds its first line, takes it with its continuation
// lines (removing them from the list) and splits it into parameters and values.
class TmsPropertyParser {
public:
    // Every piece of a property's name part and of its value is cut here, each by itself: the pieces
    // after a long one stay whole. Far above what any column holds (a TEXT column 65,535 bytes), so
    // that a value cut here is also too long for its column, and the import that stores it counts
    // the contact among those it shortened.
    static constexpr std::size_t MaxPiece = std::size_t{1} << 20;

    explicit TmsPropertyParser(TmsLines& lines, const TmsReadRules& rules = {}) : m_lines(lines), m_rules(rules) {}

    // Index of the first line holding property `name` (case ignored, a trailing ":" dropped): its
    // name, after a group prefix ("item1."), ends at ":" or ";". -1 when none does.
    [[nodiscard]] int Find(std::string_view name) const;
    // Unfolds the property at `index` into the buffer, whole, and removes its lines from the list.
    void Take(int index);
    // Splits the buffer into Params (item 0 the property name; a TYPE list gives one parameter per
    // type) and Values (the value decoded, in Windows-1252, split at unescaped ";").
    void Parse();
    // Clears both lists, then finds, takes and parses `name`; false when the card has none.
    bool ReadProperty(std::string_view name);

    [[nodiscard]] const AnsiString& Buffer() const noexcept { return m_buffer; }
    // The parameters other than the name: whether one equals `token` (case ignored).
    [[nodiscard]] bool HasParam(std::string_view token) const;
    // Value `n`, empty when the value list has no such item.
    [[nodiscard]] AnsiString Value(std::size_t n) const;
    // The whole value of a property that holds one text (";" is part of it), escapes undone.
    [[nodiscard]] AnsiString Text() const;

    std::vector<AnsiString> Params;
    std::vector<AnsiString> Values;

private:
    TmsLines& m_lines;
    TmsReadRules m_rules;
    AnsiString m_buffer;
    AnsiString m_text;   // the whole value decoded, converted, escapes undone
};

struct TmsNameRec {
    AnsiString FamilyName, GivenName, AdditionalNames, Prefix, Suffix;

    void Clear() { *this = {}; }
    void WriteLines(std::vector<AnsiString>& lines) const;
    void ReadLines(TmsLines& lines, const TmsReadRules& rules = {});
    friend bool operator==(const TmsNameRec&, const TmsNameRec&) = default;
};

struct TmsIdentification {
    TmsNameRec Name;
    AnsiString FormattedName, NickName;

    void Clear() { *this = {}; }
    void WriteLines(std::vector<AnsiString>& lines) const;
    void ReadLines(TmsLines& lines, const TmsReadRules& rules = {});
    friend bool operator==(const TmsIdentification&, const TmsIdentification&) = default;
};

struct TmsAddressRec {
    TmsAddressAttributes Attributes;
    AnsiString POAddress, ExtendedAddress, Street, Locality, Region, PostalCode, Country;

    void Clear() { *this = {}; }
    // Nothing when all seven texts are empty.
    void WriteLines(std::vector<AnsiString>& lines) const;
    // From the parser's current property.
    void ReadFrom(const TmsPropertyParser& parser);
    friend bool operator==(const TmsAddressRec&, const TmsAddressRec&) = default;
};

struct TmsDeliveryInfo {
    TmsAddressRec Address1, Address2;

    void Clear() { *this = {}; }
    void WriteLines(std::vector<AnsiString>& lines) const;
    void ReadLines(TmsLines& lines, const TmsReadRules& rules = {});
    friend bool operator==(const TmsDeliveryInfo&, const TmsDeliveryInfo&) = default;
};

struct TmsPhoneRec {
    TmsPhoneAttributes Attributes;
    AnsiString Number;
    friend bool operator==(const TmsPhoneRec&, const TmsPhoneRec&) = default;
};

struct TmsEmailRec {
    TmsEmailType EmailType = TmsEmailType::mseDefault;
    AnsiString Address;
    bool IsPreferred = false;
    friend bool operator==(const TmsEmailRec&, const TmsEmailRec&) = default;
};

struct TmsTelecomInfo {
    std::array<TmsPhoneRec, 8> Phones;
    std::array<TmsEmailRec, 6> Emails;

    void Clear() { *this = {}; }
    void WriteLines(std::vector<AnsiString>& lines) const;
    // The first eight TEL and six EMAIL lines; further ones stay in the list.
    void ReadLines(TmsLines& lines, const TmsReadRules& rules = {});
    friend bool operator==(const TmsTelecomInfo&, const TmsTelecomInfo&) = default;
};

struct TmsCompanyRec {
    AnsiString Name, AUnit;
    friend bool operator==(const TmsCompanyRec&, const TmsCompanyRec&) = default;
};

struct TmsBusinessInfo {
    AnsiString Title, Role;
    TmsCompanyRec Company;

    void Clear() { *this = {}; }
    void WriteLines(std::vector<AnsiString>& lines) const;
    void ReadLines(TmsLines& lines, const TmsReadRules& rules = {});
    friend bool operator==(const TmsBusinessInfo&, const TmsBusinessInfo&) = default;
};

struct TmsExplanatoryInfo {
    std::vector<AnsiString> Comment;   // note lines
    AnsiString URL1, URL2;
    TmsURLType URL1Attrib = TmsURLType::msuHome;
    TmsURLType URL2Attrib = TmsURLType::msuHome;

    void Clear() { *this = {}; }
    void WriteLines(std::vector<AnsiString>& lines) const;
    void ReadLines(TmsLines& lines, const TmsReadRules& rules = {});
    friend bool operator==(const TmsExplanatoryInfo&, const TmsExplanatoryInfo&) = default;
};

// One card.
class TmsVCard {
public:
    TmsIdentification Identification;
    TmsDeliveryInfo DeliveryInfo;
    TmsTelecomInfo TelecomInfo;
    TmsBusinessInfo BusinessInfo;
    TmsExplanatoryInfo ExplanatoryInfo;

    // Properties of the card read last that no part took (BEGIN, END, VERSION and the writer's
    // own marks left out).
    TVCardNonLetti NonLetti;

    // Reads the card out of `stream` (lines ended by CR LF, CR or LF); every part is cleared first.
    // Never fails on content: what the model does not hold is counted in NonLetti.
    void ReadFromStream(std::string_view stream, TVCardCharset charset = TVCardCharset::Auto);
    // Appends the card's lines to `stream` as version 2.1, each ended by CR LF. A value holding a
    // line break or a character outside US-ASCII goes quoted-printable (UTF-8, with its CHARSET), so
    // that no value can add a line of its own.
    void WriteToStream(AnsiString& stream) const;

    friend bool operator==(const TmsVCard&, const TmsVCard&) = default;
};

// The card of a contact: `rec` and `recapiti` as LoadContattoExp gives them.
[[nodiscard]] AnsiString ContattoToVCard(const TArContattiEle& rec, const TArExpRecapiti& recapiti);
// A card as a contact: one correspondence, the caller naming the record it goes into. A fax
// number is a fax, else a mobile number a mobile, else any number (a pager too) a telephone: the
// company's office telephone when marked WORK, else the contact's own home telephone; WORK also
// makes a fax or mobile number the company's. E-mail addresses are the contact's own, a web site the
// company's when marked WORK. The first address marked HOME (else one marked neither) is the home
// address, the first marked WORK (else one marked neither) the company's.
//
// Into the exchange record, cleared first, ready for StoreImportedContatto: a card without a
// formatted name takes its name parts, else its nickname, else "<senza nome>"; the preferred e-mail
// address goes in front. What of the card the contact cannot hold is added to `nonLetti`.
void VCardToContatto(const TmsVCard& card, TArContattiEle& rec, TVCardNonLetti* nonLetti = nullptr);
// Into the contact editor's request for a new contact: its field values (Nome the formatted name as
// it stands) and delivery addresses, the preferred e-mail address marked default. Book, group,
// kind and label are left to the caller.
void VCardToContatto(const TmsVCard& card, orv::services::TContactEditRequest& request);
// The card text `card` read (in `charset`) into the exchange record.
void VCardToContatto(std::string_view card, TArContattiEle& rec, TVCardNonLetti* nonLetti = nullptr,
                     TVCardCharset charset = TVCardCharset::Auto);

// The cards of a file's text: each from "BEGIN:VCARD" through its "END:VCARD" (case ignored) and
// one following character, trimmed. A "BEGIN:VCARD" without "END:VCARD" after it ends the scan.
[[nodiscard]] std::vector<AnsiString> SplitVCards(std::string_view text);

// The properties not taken, for the closing message of an import: "foto: 2; data di nascita: 1".
[[nodiscard]] AnsiString DescriviNonLetti(const TVCardNonLetti& nonLetti);

struct TVCardReadResult {
    int Cards = 0;    // cards found
    int Failed = 0;   // cards skipped because reading or handling them raised
    TVCardNonLetti NonLetti;
};
// Reads every card of `text` into a record and hands it to `onContact`; a card whose handling
// raises is counted and skipped, and the run goes on.
TVCardReadResult ReadVCards(std::string_view text, const std::function<void(const TArContattiEle&)>& onContact,
                            TVCardCharset charset = TVCardCharset::Auto);
// The same for a file (ReadExchangeFileBytes and ExchangeFileBytes rules); raises EOrvanto when
// the file cannot be read.
TVCardReadResult ReadVCardFile(const std::filesystem::path& file,
                               const std::function<void(const TArContattiEle&)>& onContact);
