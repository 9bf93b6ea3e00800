#pragma once
// What interrupted runs leave beside the two install folders, and how Setup and the
// uninstaller alike put it right.
#include "install/filesystem_ops.h"
#include "install/folder_tree.h"
#include "install/install_locations.h"
#include "install/ownership.h"
#include "install/package_tree.h"
#include "install/user_file_carry.h"

#include <string>
#include <string_view>
#include <vector>

namespace elvara {

// Puts right what interrupted runs left: working folders named exactly
// "<folder>.install-<16 hex>" or "<folder>.rollback-<16 hex>" (where they are made and
// where earlier versions made them) whose markers, where they hold one, are ours, and
// run notes in the install folders. Each run is judged in both trees together: one
// whose swap did not finish (a staging folder of it waits) is undone in both, the
// user's items getting their own names back; one whose swap finished loses its notes
// and has its rollback folders cleared. A previous installation is renamed back where its
// install folder is missing (the newest, when there are several); when that rename
// fails, nothing is removed and the run stops with a text that names the folder.
// Clearing removes the files that are ours (see TreeOwnership; runningPackage lists the
// running program's files), moves the user's items into the install folder at the same
// relative path, and removes the emptied folders. Never follows a link; leaves alone
// what is not provably ours. Call it only under the InstallLock. `again` names the
// program that the failure texts ask the user to run again.
void recoverInterruptedRuns(const InstallRecord& runningPackage, const InstallLocations& locations,
                            FileOperations& operations = realFileOperations(), const char* again = "Setup");
void recoverInterruptedRuns(const std::vector<PackageEntry>& entries, const InstallLocations& locations,
                            FileOperations& operations = realFileOperations());

// The working folders of interrupted runs that are provably ours, as they are now,
// and whether files of ours besides their proof are still in them (otherwise only what
// is the user's, such as a link, which is never moved, kept with the folder's proof).
struct InterruptedRunFolder {
    std::wstring path;
    bool holdsOurs = false;
};
std::vector<InterruptedRunFolder> interruptedRunFolders(const InstallRecord& runningPackage,
                                                       const InstallLocations& locations);

// A working folder, set aside by the swap or left by an interrupted run: the files
// that are ours go; the user's own items move into the install folder (when that is
// ours); the record and marker go once nothing else is left, then the folder. Never
// raises: what stays waits for the next run, and the log names it.
void clearWorkingFolder(const std::wstring& rollback, const TreeOwnership& ours, PackageTree tree,
                         const std::wstring& installFolder, const char* phase, FileOperations& operations) noexcept;
// A finished run's note leaves its install folder; what stays is logged.
void removeRunNote(const std::wstring& installFolder, PackageTree tree, const char* phase,
                   FileOperations& operations) noexcept;

} // namespace elvara
