#pragma once
// What a run writes to the log about paths: in UTF-8, and what a carry moved or left.
#include "install/user_file_carry.h"

#include <string>

namespace elvara {

// UTF-8 for the log; a placeholder for a path that cannot be converted.
std::string printablePath(const std::wstring& path);
void logCarried(const char* phase, const std::wstring& from, const std::wstring& to, const CarryResult& result);
// Every entry still below folder (never through a link), or the folder itself when it
// is empty; nothing when it is gone.
void logWhatStayed(const char* phase, const std::wstring& folder);

} // namespace elvara
