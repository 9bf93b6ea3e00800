#pragma once
// What stands at a path, judged through a handle opened without following links: the
// one check that every listing, survey and removal makes before it trusts an entry.
#include "base/unique_handle.h"

#include <windows.h>

#include <string>

namespace elvara {

enum class EntryKind { Absent, File, Folder, Link, Unreadable };

// A file link, which leads to another entry than the path names, counts as a link.
EntryKind inspectEntry(const std::wstring& path) noexcept;

// The entry opened with `access` for a caller that goes on to act through the same
// handle, so that nothing can be swapped in between the check and the act.
struct OpenedEntry {
    UniqueFile handle;
    EntryKind kind = EntryKind::Unreadable;
    DWORD attributes = 0;
    DWORD error = ERROR_SUCCESS; // behind Absent and Unreadable
};
OpenedEntry openEntry(const std::wstring& path, DWORD access, DWORD share) noexcept;

// The errors of an open that mean nothing stands at the path.
bool meansAbsent(DWORD error) noexcept;

} // namespace elvara
