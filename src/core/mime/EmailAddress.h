#pragma once

#include "Errors.h"

#include <cstddef>
#include <string_view>
#include <vector>

// One e-mail address with its display name, as the headers "From", "To", "Cc" and "Reply-To"
// carry it. Texts are Windows-1252 like every core string.
struct TIdEmailAddressItem {
    AnsiString Name;
    AnsiString Address;

    // The name, a blank and the address in angle brackets; only the address when there is no name.
    [[nodiscard]] AnsiString Text() const;
    // The first address of a header value (see TIdEmailAddressList::SetEMailAddresses); both fields
    // empty when there is none.
    void SetText(std::string_view text);

    friend bool operator==(const TIdEmailAddressItem&, const TIdEmailAddressItem&) = default;
};

// The addresses of one header, in order.
class TIdEmailAddressList {
public:
    TIdEmailAddressItem& Add(TIdEmailAddressItem item = {});
    void Clear() { m_items.clear(); }
    [[nodiscard]] std::size_t Count() const { return m_items.size(); }
    [[nodiscard]] bool IsEmpty() const { return m_items.empty(); }

    [[nodiscard]] const TIdEmailAddressItem& operator[](std::size_t index) const { return m_items.at(index); }
    [[nodiscard]] TIdEmailAddressItem& operator[](std::size_t index) { return m_items.at(index); }
    [[nodiscard]] auto begin() const { return m_items.begin(); }
    [[nodiscard]] auto end() const { return m_items.end(); }

    // The text forms of the items joined by ", ".
    [[nodiscard]] AnsiString EMailAddresses() const;
    // The addresses of a header value as written: items separated by commas (or the ";" that ends a
    // group), "name <address>" with the name plain or in double quotes, or a bare address with an
    // optional "(name)" comment. Group names ("Ufficio: a@x.it, b@x.it;") are dropped, their
    // members kept. Encoded words in names stay encoded: a caller decodes each name once the list
    // is split, so that an encoded "," or "<" can never split or forge an address. Lenient: an
    // unterminated quote, bracket or comment runs to the end of the value; nothing raises.
    void SetEMailAddresses(std::string_view text);

private:
    std::vector<TIdEmailAddressItem> m_items;
};
