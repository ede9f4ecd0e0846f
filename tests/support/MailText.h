#pragma once

#include "SourcePath.h"
#include "WholeFile.h"

#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string>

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

} // namespace orv::test
