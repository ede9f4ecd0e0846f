#pragma once

#include "Errors.h"

#include <cstddef>
#include <vector>

// One e-mail address with its display name, as the headers "From", "To", "Cc" and "Reply-To"
// carry it. Texts are Windows-1252 like every core string.
struct TIdEmailAddressItem {
    AnsiString Name;
    AnsiString Address;

    // The name, a blank and the address in angle brackets; only the address when there is no name.
    [[nodiscard]] AnsiString Text() const;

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

private:
    std::vector<TIdEmailAddressItem> m_items;
};
