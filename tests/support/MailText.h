#pragma once

#include <initializer_list>
#include <string>

namespace orv::test {

// A MIME text from its lines, each ended by CR LF.
inline std::string mail(std::initializer_list<std::string> lines)
{
    std::string out;
    for (const std::string& line : lines)
        out += line + "\r\n";
    return out;
}

} // namespace orv::test
