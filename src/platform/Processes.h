#pragma once

#include <filesystem>
#include <string>

// The number of running processes of this user whose program file name (without folder, compared
// without regard to case) equals `programName`; a ".exe" ending of the name asked for is dropped, so
// "Orvanto.exe" finds Orvanto. Counting stops as soon as the count exceeds `limit`, or at the first
// match when `limit` is 0 or less. `procRoot` is the process table to read (tests give a fake one).
[[nodiscard]] int CountProcesses(const std::string& programName, int limit,
                                 const std::filesystem::path& procRoot = "/proc");

// Whether the user running the program administers this machine: root, or a member of the group the
// machine settings name ([Security] AdminGroup of <etc>/machine.ini, default "sudo").
[[nodiscard]] bool IsUserAdmin();
