#pragma once

#include <string>
#include <vector>

// The main program: the main window on the command line `args` (without the program name, UTF-8)
// in the running application, until it closes. Returns the exit status: 0, or 1 after an error
// that ended the program (machine settings this user may not read end it before any window).
int RunOrvanto(const std::vector<std::string>& args);

// Hands the core the providers this program links (the registry of AppServices, the case texts,
// ...); OrvantoEntry calls it once before the window.
void RegisterServices();

// main() of Orvanto: the application object with the global exception handler, its title, then
// RunOrvanto.
int OrvantoEntry(int argc, char** argv);
