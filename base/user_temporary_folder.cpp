/*
 * Reads this user's temporary folder from GetTempPathW and strips its trailing separators, but
 * keeps a three-character drive root such as "C:\" whole.
 */
#include "base/user_temporary_folder.h"

#include "base/path_text.h"

#include <windows.h>

namespace elvara {

std::wstring userTemporaryFolder()
{
    wchar_t buffer[MAX_PATH + 2] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    // A result above MAX_PATH is a required size rather than text, so the folder counts as absent.
    if (length == 0 || length > MAX_PATH) return {};
    std::wstring temporary(buffer, length);
    while (temporary.size() > 3 && isPathSeparator(temporary.back())) temporary.pop_back();
    return temporary;
}

} // namespace elvara
