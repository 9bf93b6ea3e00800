#pragma once
// What the user reads when a folder of the installation cannot be renamed or removed:
// which folder, that nothing was changed, and what to do before running `again` again
// (the program that the text asks for: Setup or the uninstaller).
#include <windows.h>

#include <string>

namespace elvara {

// Follows the failure's own sentence, with a leading space.
std::string heldFolderAdvice(const std::wstring& folder, DWORD error, const char* again);
// A previous installation that a recovery could not rename back into place.
std::string previousInstallationStuckText(const std::wstring& folder, DWORD error, const char* again);

} // namespace elvara
