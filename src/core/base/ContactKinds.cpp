#include "ContactKinds.h"

#include <array>

AnsiString TipoRecapitoToStr(int kind)
{
    static constexpr std::array<const char*, 7> names{"ufficio", "fax", "cellulare", "abitazione",
                                                      "cerca-persone", "e-mail", "sito web"};
    if (kind < 0 || kind >= static_cast<int>(names.size()))
        return {};
    return names[static_cast<std::size_t>(kind)];
}
