#include "FaxVerb.h"
#include "Paths.h"
#include "WindowedProgram.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const orv::ui::ProgramNames names{"FaxVerb", "FaxVerb", {}, {}};
    orv::ui::nameProgram(names);
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Without a display the texts go to standard error, where the fallback box writes them.
    if (!orv::paths::hasDisplay())
        return orv::fax::FaxVerbRun(args, std::cout);
    // Qt sees only the program's name: a document called "-platform" is a document.
    int qtArgc = 1;
    const orv::ui::WindowedProgram program(qtArgc, argv, names);
    return orv::fax::FaxVerbRun(args, std::cout);
}
