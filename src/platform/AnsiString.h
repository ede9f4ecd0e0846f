#pragma once

#include <string>

// Windows-1252 bytes, the string of the whole core (database, server protocol, INI files).
using AnsiString = std::string;
