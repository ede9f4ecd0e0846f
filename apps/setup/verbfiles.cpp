// Build tool: writes the file-manager verb's files for the installed FaxVerb into a staging folder
// that the fax printer package installs as the system's data folder.
//   orv-verb-files PROGRAM-FOLDER DATA-ROOT

#include "SetupLib.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: orv-verb-files PROGRAM-FOLDER DATA-ROOT\n", stderr);
        return 2;
    }
    if (!ScriviVerboFax(argv[1], argv[2])) {
        std::fprintf(stderr, "orv-verb-files: cannot write the verb files under %s\n", argv[2]);
        return 1;
    }
    return 0;
}
