/*
 * Walks a folder tree depth first and records every entry in one flat vector. Each entry is opened
 * without following links to judge its kind, and only the first problem is kept as the stop. The
 * mode decides whether a problem ends the whole walk or is only marked on its entry while the walk
 * goes on.
 */
#include "install/folder_survey.h"

#include "base/file_identity.h"
#include "base/path_text.h"
#include "install/filesystem_ops.h"
#include "install/folder_tree.h"

namespace elvara {

namespace {

// An index that no entry can have, marking the surveyed root, which has no entry of its own.
constexpr std::size_t theRoot = static_cast<std::size_t>(-1);

// `at`: the folder's own entry (by index: the walk below grows the vector), or theRoot.
// False when the walk is to end here.
bool walk(const std::wstring& folder, std::size_t at, SurveyMode mode, FolderSurvey& survey)
{
    std::vector<std::wstring> names;
    try {
        names = folderEntryNames(folder);
    } catch (const FilesystemFailure& failure) {
        // Only the first problem becomes the stop; later ones are marked only on their entries.
        if (!survey.stop) survey.stop = SurveyStop{folder, failure.errorCode(), true};
        if (at != theRoot) {
            survey.entries[at].unlistable = true;
            survey.entries[at].error = failure.errorCode();
        }
        // Returning false unwinds every level of the recursion, since each caller returns at once.
        return mode == SurveyMode::WalkOn;
    }
    for (const std::wstring& name : names) {
        const std::wstring path = appendPath(folder, name);
        OpenedEntry entry = openEntry(path, FILE_READ_ATTRIBUTES | SYNCHRONIZE, shareAll);
        entry.handle.reset(); // a folder held open could not be removed by the caller
        if (entry.kind == EntryKind::Unreadable) {
            if (!survey.stop) survey.stop = SurveyStop{path, entry.error, false};
            if (mode == SurveyMode::StopAtFirstProblem) return false;
        }
        // In WalkOn mode an unreadable entry is still recorded, along with its error.
        survey.entries.push_back(SurveyedEntry{path, entry.kind, entry.error});
        // The index is passed rather than a reference because the recursion grows the vector,
        // which would invalidate a reference.
        if (entry.kind == EntryKind::Folder && !walk(path, survey.entries.size() - 1, mode, survey)) return false;
    }
    return true;
}

} // namespace

FolderSurvey surveyFolder(const std::wstring& root, SurveyMode mode) noexcept
{
    FolderSurvey survey;
    try {
        walk(root, theRoot, mode, survey);
    } catch (...) {
        // Any exception, such as a failed allocation, is reported as an unlistable root with
        // ERROR_OUTOFMEMORY, and entries already gathered are kept.
        survey.stop = SurveyStop{root, ERROR_OUTOFMEMORY, true};
    }
    return survey;
}

std::wstring relativeToSurveyed(const std::wstring& root, const std::wstring& path)
{
    // Expects path to start with root, as the walk builds it: for root "C:\r" and path "C:\r\a\b"
    // the result is "a\b".
    std::size_t start = root.size();
    while (start < path.size() && isPathSeparator(path[start])) ++start;
    return path.substr(start);
}

} // namespace elvara
