/*
 * Finds folders in this user's temporary folder that are named as uninstall copies. It removes
 * each one whose only content is an Uninstall.exe that can now be deleted, then the emptied folder
 * itself. Removals go through the verified-removal helpers, and any exception ends the sweep
 * silently.
 */
#include "install/ended_uninstall_copies.h"

#include "base/event_log.h"
#include "base/path_text.h"
#include "base/user_temporary_folder.h"
#include "install/entry_inspection.h"
#include "install/folder_tree.h"
#include "install/run_token.h"
#include "install/verified_removal.h"

#include <windows.h>

#include <vector>

namespace elvara {

bool isUninstallCopyFolderName(std::wstring_view name) noexcept
{
    if (!name.starts_with(uninstallCopyFolderPrefix)) return false;
    return isRunToken(name.substr(uninstallCopyFolderPrefix.size()));
}

void removeEndedUninstallCopies() noexcept
{
    try {
        const std::wstring temporary = userTemporaryFolder();
        if (temporary.empty()) return;
        for (const std::wstring& name : folderEntryNames(temporary)) {
            if (!isUninstallCopyFolderName(name)) continue;
            const std::wstring folder = appendPath(temporary, name);
            // inspectEntry does not follow links, so a link named like a copy folder is skipped
            // rather than entered.
            if (inspectEntry(folder) != EntryKind::Folder) continue;
            const std::vector<std::wstring> inside = folderEntryNames(folder);
            // An empty folder passes too: its copy counts as Absent, and only the folder goes.
            if (inside.size() > 1 || (inside.size() == 1 && inside.front() != L"Uninstall.exe")) continue;
            // A copy that still runs cannot be deleted: its folder waits for a later run.
            const RemovalResult copy = removeFileVerified(appendPath(folder, L"Uninstall.exe"));
            if (copy.outcome != RemovalOutcome::Removed && copy.outcome != RemovalOutcome::Absent) continue;
            if (removeEmptyFolderVerified(folder).outcome == RemovalOutcome::Removed)
                event_log::write(L"removed the ended uninstall copy " + folder);
        }
    } catch (...) {
    }
}

} // namespace elvara
