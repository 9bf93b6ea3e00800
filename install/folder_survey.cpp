#include "install/folder_survey.h"

#include "base/file_identity.h"
#include "base/path_text.h"
#include "install/filesystem_ops.h"
#include "install/folder_tree.h"

namespace elvara {

namespace {

bool walk(const std::wstring& folder, FolderSurvey& survey)
{
    std::vector<std::wstring> names;
    try {
        names = folderEntryNames(folder);
    } catch (const FilesystemFailure& failure) {
        survey.stop = SurveyStop{folder, failure.errorCode(), true};
        return false;
    }
    for (const std::wstring& name : names) {
        const std::wstring path = appendPath(folder, name);
        OpenedEntry entry = openEntry(path, FILE_READ_ATTRIBUTES | SYNCHRONIZE, shareAll);
        entry.handle.reset(); // a folder held open could not be removed by the caller
        if (entry.kind == EntryKind::Unreadable) {
            survey.stop = SurveyStop{path, entry.error, false};
            return false;
        }
        survey.entries.push_back(SurveyedEntry{path, entry.kind, entry.error});
        if (entry.kind == EntryKind::Folder && !walk(path, survey)) return false;
    }
    return true;
}

} // namespace

FolderSurvey surveyFolder(const std::wstring& root) noexcept
{
    FolderSurvey survey;
    try {
        walk(root, survey);
    } catch (...) {
        survey.stop = SurveyStop{root, ERROR_OUTOFMEMORY, true};
    }
    return survey;
}

} // namespace elvara
