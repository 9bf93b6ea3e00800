/*
 * Lists a folder's entries with FindFirstFileExW. An absent or non-folder path gives no entries,
 * while a folder that cannot be listed is raised as a failure. Two removals are built on that
 * listing. removeEmptiedFolders removes each subfolder that is empty once its own subfolders are
 * gone, ignoring failures. removeEmptyTree removes a tree only when it holds nothing but folders,
 * and reports where it stopped.
 */
#include "install/folder_tree.h"

#include "base/path_text.h"
#include "base/unique_handle.h"
#include "install/entry_inspection.h"
#include "install/verified_removal.h"

namespace elvara {

std::vector<WIN32_FIND_DATAW> folderEntries(const std::wstring& folder)
{
    std::vector<WIN32_FIND_DATAW> entries;
    WIN32_FIND_DATAW found{};
    UniqueFindHandle search(FindFirstFileExW(extendedLengthPath(appendPath(folder, L"*")).c_str(), FindExInfoBasic, &found,
                                             FindExSearchNameMatch, nullptr, 0));
    if (!search) {
        const DWORD error = GetLastError();
        // Not there, or not a folder: nothing is below it. A folder always lists "." at
        // least, so a folder that gives nothing, whatever the code, could not be listed.
        const DWORD attributes = GetFileAttributesW(extendedLengthPath(folder).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return entries;
        // A folder that gives ERROR_FILE_NOT_FOUND has not even listed ".", so the failure is
        // reported as access denied.
        throw FilesystemFailure("list", error == ERROR_FILE_NOT_FOUND ? ERROR_ACCESS_DENIED : error, folder);
    }
    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..") entries.push_back(found);
    } while (FindNextFileW(search.get(), &found));
    const DWORD error = GetLastError();
    // The loop ends on any FindNextFileW failure. Only ERROR_NO_MORE_FILES means the listing is
    // complete, so a failure part way through is raised rather than taken as the end.
    if (error != ERROR_NO_MORE_FILES) throw FilesystemFailure("list", error, folder);
    return entries;
}

std::vector<std::wstring> folderEntryNames(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    for (const WIN32_FIND_DATAW& entry : folderEntries(folder)) names.emplace_back(entry.cFileName);
    return names;
}

void removeEmptiedFolders(const std::wstring& root, FileOperations& operations) noexcept
{
    try {
        for (const std::wstring& name : folderEntryNames(root)) {
            const std::wstring path = appendPath(root, name);
            // Links and files are never entered, so nothing outside the tree is removed.
            if (inspectEntry(path) != EntryKind::Folder) continue;
            removeEmptiedFolders(path, operations);
            // Children go first, since a folder can become empty only after its subfolders are
            // gone. A folder that still holds files stays, and the failure is ignored.
            operations.removeEmptyFolder(path);
        }
    } catch (...) {
    }
}

std::optional<FolderLeft> removeEmptyTree(const std::wstring& root, FileOperations& operations) noexcept
{
    try {
        for (const std::wstring& name : folderEntryNames(root)) {
            const std::wstring path = appendPath(root, name);
            // Any file, link or unreadable entry means the tree is not empty. The folder holding
            // it is reported, and folders already removed deeper down stay removed.
            if (inspectEntry(path) != EntryKind::Folder) return FolderLeft{root, ERROR_DIR_NOT_EMPTY};
            if (auto left = removeEmptyTree(path, operations)) return left;
        }
        const RemovalResult result = operations.removeEmptyFolder(root);
        if (result.outcome == RemovalOutcome::Removed || result.outcome == RemovalOutcome::Absent) return std::nullopt;
        // A NotOurs outcome is reported with ERROR_REPARSE_TAG_MISMATCH; any other outcome uses
        // the removal's own error.
        return FolderLeft{root, result.outcome == RemovalOutcome::NotOurs ? ERROR_REPARSE_TAG_MISMATCH : result.error};
    } catch (const FilesystemFailure& failure) {
        // A listing failure names the folder that could not be listed, which may lie deep below
        // root.
        return FolderLeft{failure.path1(), failure.errorCode()};
    } catch (...) {
        return FolderLeft{root, ERROR_OUTOFMEMORY};
    }
}

} // namespace elvara
