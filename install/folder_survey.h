#pragma once
// Everything below a folder, found without changing anything: the one walk that the
// ownership rules, the uninstaller's survey and the log's account of what stayed all
// read. Each entry is judged through a handle opened without following links, and a
// link is listed, never entered.
#include "install/entry_inspection.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace elvara {

struct SurveyedEntry {
    std::wstring path;
    EntryKind kind = EntryKind::Unreadable; // Absent: listed but not openable, a link that leads nowhere
    DWORD error = ERROR_SUCCESS;            // behind Unreadable
};

// Where the walk stopped: an entry that cannot be examined, or a folder that cannot be
// listed, at its first search or part way through (never taken for an empty one).
struct SurveyStop {
    std::wstring path;
    DWORD error = ERROR_SUCCESS;
    bool unlistable = false; // a folder that could not be listed; otherwise an entry that could not be opened
};

struct FolderSurvey {
    std::vector<SurveyedEntry> entries; // depth first, each folder before what it holds
    std::optional<SurveyStop> stop;     // the first problem; nothing after it was walked
};

// The entries below root, not root itself. A root that is not there, or not a folder,
// holds nothing.
FolderSurvey surveyFolder(const std::wstring& root) noexcept;

} // namespace elvara
