#pragma once
// What only a restart can delete: the copy's own file and folder, and an installed
// file that a running program holds.
#include "base/unique_handle.h"

#include <windows.h>

#include <string>
#include <vector>

namespace elvara {

// Has Windows delete these paths, in this order, at the next restart. Only for names
// that nothing else will ever use (the copy's own folder and file).
bool deleteAtRestart(const std::vector<std::wstring>& paths) noexcept;

// For a file of the installation that cannot be deleted now (a running program): it
// is renamed to a name of its own in the same folder and that name is scheduled, so
// that the restart cannot delete a file that a later installation put at the old
// name. False, and nothing scheduled, when it cannot be renamed.
bool deleteAtRestartUnderItsOwnName(const std::wstring& file) noexcept;
// The same for the file that `opened` holds (opened by openedForRenaming), renamed
// through that handle: the file judged, never one that took its name meanwhile.
bool deleteAtRestartUnderItsOwnName(const std::wstring& file, HANDLE opened) noexcept;
UniqueFile openedForRenaming(const std::wstring& file) noexcept;

} // namespace elvara
