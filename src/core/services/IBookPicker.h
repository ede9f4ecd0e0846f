#pragma once

// The chooser of the address book (and group) a new contact goes into.

#include <cstdint>
#include <optional>

class QWidget;

namespace orv::services {

// What the book chooser gives: a book the current user sees, a group of it (0 for the book itself)
// and the kind of the contact about to be created (' ' a person, 'X' a company).
struct TBookChoice {
    std::int32_t IDRubrica = 0;
    std::int32_t IDGruppo = 0;
    char TipoContatto = ' ';
};

class IBookPicker {
public:
    virtual ~IBookPicker() = default;
    // The modal book chooser ("Scegli Rubrica"); empty when cancelled.
    virtual std::optional<TBookChoice> ScegliRubrica(QWidget* owner) = 0;
};

} // namespace orv::services
