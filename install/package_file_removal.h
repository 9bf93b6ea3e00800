#pragma once
// The verified removal of the files that are ours from one tree, the proof last, and
// what stayed.
#include "install/filesystem_ops.h"
#include "install/ownership.h"
#include "install/package_tree.h"

#include <windows.h>

#include <string>
#include <vector>

namespace elvara {

// A package file or folder that a removal left in place, and why: not ours (a link,
// another kind of entry, a path through a link) or refused (in use, access denied).
struct LeftBehind {
    std::wstring path;
    RemovalOutcome outcome = RemovalOutcome::Refused;
    DWORD error = ERROR_SUCCESS;
};
std::string describeLeftBehind(const LeftBehind& entry);
void logLeftBehind(const char* phase, const std::vector<LeftBehind>& left);

// Best effort: removes the files below root that are ours (see TreeOwnership), then
// the folders that held them, then (when nothing else is left) the record, the marker
// and root, each verified through its own handle (never through a link). Other files,
// and their folders, stay and are not reported; everything else that stayed is
// returned. Only the check of root itself raises.
std::vector<LeftBehind> removePackageFiles(const std::wstring& root, const std::vector<PackageEntry>& entries,
                                           PackageTree tree);
std::vector<LeftBehind> removePackageFiles(const std::wstring& root, const std::vector<PackageEntry>& entries,
                                           PackageTree tree, FileOperations& operations);
// The same for the files that `ours` judges ours below its root; a file judged by its
// bytes is deleted only while they are unchanged, read again through the deleting handle.
std::vector<LeftBehind> removeTreeFiles(const TreeOwnership& ours, FileOperations& operations);

} // namespace elvara
