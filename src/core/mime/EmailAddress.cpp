/*
 * Turns the text of an address header into items, and items back into text. Parsing is one pass
 * from left to right: characters collect in the display, bracket or comment text of a pending
 * item, which a separator or the end of the input turns into a stored one. What a character means
 * depends on three local states, tested in the order quote, comment, bracket, so a comma or
 * semicolon splits only outside all three. A single item is read through the list parser, so both
 * follow the same rules.
 */
#include "EmailAddress.h"

#include "SharedHelpers.h"

#include <utility>

AnsiString TIdEmailAddressItem::Text() const
{
    return FormatNameAddress(Name, Address, TNameQuoting::AsIs);
}

// The returned reference holds only until the list next grows or is cleared, since the vector may
// move its items.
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

namespace {

// One address of a list while it is being read.
struct PendingItem {
    AnsiString display;   // the text outside brackets and comments, quotes removed
    AnsiString angle;     // the text inside "<...>"
    AnsiString comment;   // the first comment outside brackets
    bool hasAngle = false;
    bool commentTaken = false;

    [[nodiscard]] bool isEmpty() const
    {
        return orv::chars::trim(display).empty() && orv::chars::trim(angle).empty() && orv::chars::trim(comment).empty();
    }

    TIdEmailAddressItem take()
    {
        TIdEmailAddressItem item;
        if (hasAngle) {
            AnsiString address = orv::chars::trim(angle);
            // Obsolete source route "<@relay.it:mario@x.it>": only the mailbox counts.
            if (const std::size_t colon = address.rfind(':'); colon != std::string_view::npos)
                address = orv::chars::trim(std::string_view(address).substr(colon + 1));
            item.Address = address;
            item.Name = orv::chars::trim(display);
        } else {
            item.Address = orv::chars::trim(display);
        }
        if (item.Name.empty())
            item.Name = orv::chars::trim(comment);
        *this = {};
        return item;
    }
};

} // namespace

void TIdEmailAddressList::SetEMailAddresses(std::string_view text)
{
    // The old items go before any reading, so `text` must not view a string held by this list.
    m_items.clear();
    PendingItem pending;
    const auto finish = [&] {
        if (!pending.isEmpty())
            m_items.push_back(pending.take());
        pending = {};
    };
    bool inQuote = false;
    bool inAngle = false;
    int commentDepth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Where the character goes: the bracketed address, the current comment or the display text.
        AnsiString& target = inAngle ? pending.angle : commentDepth > 0 ? pending.comment : pending.display;
        // Later comments of an item are still scanned for their end, but not stored.
        const bool keepComment = commentDepth > 0 && !pending.commentTaken;
        // An escaped character skips the tests below, so \" does not end a quote, nor \) a
        // comment. A backslash at the very end counts as an ordinary character.
        if (c == '\\' && (inQuote || commentDepth > 0) && i + 1 < text.size()) {
            ++i;
            if (commentDepth == 0 || keepComment)
                target.push_back(text[i]);
            continue;
        }
        if (inQuote) {
            if (c == '"') {
                inQuote = false;
                // Quotes belong to a bracketed address, as in <"a b"@x.it>, but are dropped from a
                // display name.
                if (inAngle)
                    target.push_back(c);
            } else if (commentDepth == 0 || keepComment) {
                target.push_back(c);
            }
            continue;
        }
        if (commentDepth > 0) {
            if (c == '(') {
                ++commentDepth;
            } else if (c == ')') {
                // Only the outermost bracket ends the comment; inner pairs are kept, so "(a (b)
                // c)" yields "a (b) c".
                if (--commentDepth == 0) {
                    pending.commentTaken = true;
                    continue;
                }
            }
            if (keepComment)
                target.push_back(c);
            continue;
        }
        if (inAngle) {
            if (c == '>')
                inAngle = false;
            else {
                if (c == '"')
                    inQuote = true;
                target.push_back(c);
            }
            continue;
        }
        switch (c) {
        case '"':
            inQuote = true;
            break;
        case '(':
            commentDepth = 1;
            if (!pending.commentTaken)
                pending.comment.clear();
            break;
        case '<':
            inAngle = true;
            pending.hasAngle = true;
            // A second "<" in one item starts the address afresh, so the last bracket wins.
            pending.angle.clear();
            break;
        case ',':
        case ';':
            finish();
            break;
        case ':':
            // "Group name:" opens a group: the name is no address.
            if (!pending.hasAngle) {
                pending = {};
                break;
            }
            pending.display.push_back(c);
            break;
        default:
            pending.display.push_back(c);
            break;
        }
    }
    // The last item usually has no separator after it to store it.
    finish();
}

void TIdEmailAddressItem::SetText(std::string_view text)
{
    // Parsing into a local list leaves this item untouched until the end, so `text` may view its
    // own Name or Address.
    TIdEmailAddressList list;
    list.SetEMailAddresses(text);
    *this = list.IsEmpty() ? TIdEmailAddressItem{} : list[0];
}
