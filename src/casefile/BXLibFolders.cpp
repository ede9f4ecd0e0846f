#include "BXLibFolders.h"

#include "Paths.h"

std::filesystem::path GetUserDataFolder()
{
    const std::filesystem::path folder = orv::paths::appDataFolder("Lumaq");
    // Callers append file names to it directly, so it ends with the separator.
    return folder.empty() ? folder : folder / "";
}
