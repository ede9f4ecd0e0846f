#pragma once

#include "SourcePath.h"
#include "WholeFile.h"

#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orv::test {

// Every byte value once, from 0 to 255: the input that shows what a coder does with each.
inline std::string allBytes()
{
    std::string s;
    for (int i = 0; i < 256; ++i)
        s.push_back(static_cast<char>(i));
    return s;
}

// A MIME text from its lines, each ended by CR LF.
inline std::string mail(std::initializer_list<std::string> lines)
{
    std::string out;
    for (const std::string& line : lines)
        out += line + "\r\n";
    return out;
}

// A sample message kept under tests/data/mail, as its bytes. Messages that several tests read
// live there once, so a change to one shows in every test that relies on it.
inline std::string mailSample(const std::string& name)
{
    const std::filesystem::path path = orv::test::sourcePath("tests/data/mail") / name;
    auto bytes = orv::fileio::readWholeFile(path, std::size_t{64} << 20);
    if (!bytes)
        throw std::runtime_error("sample message missing: " + path.string());
    return std::move(*bytes);
}

// Whether a quoted body is its text alone: no markup but the quote's own element and line breaks.
inline bool quotedAsText(std::string_view html)
{
    for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
        const std::string_view tag = html.substr(at);
        if (!tag.starts_with("<DIV>") && !tag.starts_with("</DIV>") && !tag.starts_with("<BR>"))
            return false;
    }
    return true;
}

} // namespace orv::test
