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
    DWORD error = ERROR_SUCCESS;            // behind Unreadable, or behind a folder that could not be listed
    bool unlistable = false;                // a folder whose contents are unknown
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
    std::optional<SurveyStop> stop;     // the first problem; with StopAtFirstProblem, nothing after it was walked
};

// StopAtFirstProblem: for the rules that must know everything below a folder, where
// one unknown makes the answer unknown. WalkOn: for a caller that acts on each entry
// by itself (the carry of the user's items); an entry that cannot be examined and a
// folder that cannot be listed are listed with their Win32 code, and the walk goes on.
// The stop still names the first problem.
enum class SurveyMode { StopAtFirstProblem, WalkOn };

// The entries below root, not root itself. A root that is not there, or not a folder,
// holds nothing.
FolderSurvey surveyFolder(const std::wstring& root, SurveyMode mode = SurveyMode::StopAtFirstProblem) noexcept;

// An entry's path relative to the root that was surveyed.
std::wstring relativeToSurveyed(const std::wstring& root, const std::wstring& path);

} // namespace elvara
