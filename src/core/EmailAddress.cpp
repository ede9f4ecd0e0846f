/*
 * Turns addresses into header text; the list joins what each item's Text returns.
 */
#include "EmailAddress.h"

#include <utility>

AnsiString TIdEmailAddressItem::Text() const
{
    if (Name.empty())
        return Address;
    return Name + " <" + Address + ">";
}

// The returned reference points into the vector, so a later Add can invalidate it.
TIdEmailAddressItem& TIdEmailAddressList::Add(TIdEmailAddressItem item)
{
    return m_items.emplace_back(std::move(item));
}

AnsiString TIdEmailAddressList::EMailAddresses() const
{
    AnsiString out;
    for (const TIdEmailAddressItem& item : m_items) {
        if (!out.empty())
            out += ", ";
        out += item.Text();
    }
    return out;
}
