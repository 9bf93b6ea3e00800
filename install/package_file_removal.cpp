/*
 * Removes from one tree the files that a TreeOwnership judges ours, then the folders that held
 * them, deepest first, then the folder's proof and the folder itself, and collects each path that
 * stayed as a LeftBehind. The proof and the root go only when nothing was left behind. Both
 * removePackageFiles overloads judge the tree by its record, or by the running package's entries,
 * and pass that ownership to removeTreeFiles. describeLeftBehind and logLeftBehind turn the
 * results into event log lines.
 */
#include "install/package_file_removal.h"

#include "base/event_log.h"
#include "base/file_identity.h"
#include "base/path_text.h"
#include "install/path_safety.h"
#include "install/run_log.h"

#include <algorithm>
#include <set>

namespace elvara {

// NotOurs is described without an error code; every other outcome is described with the Win32
// error that it carried.
std::string describeLeftBehind(const LeftBehind& entry)
{
    if (entry.outcome == RemovalOutcome::NotOurs) return "left alone (a link or not ours): " + printablePath(entry.path);
    return "could not be removed (Win32 error " + std::to_string(entry.error) + "): " + printablePath(entry.path);
}

void logLeftBehind(const char* phase, const std::vector<LeftBehind>& left)
{
    for (const LeftBehind& entry : left) event_log::write(std::string(phase) + ": " + describeLeftBehind(entry));
}

std::vector<LeftBehind> removePackageFiles(const std::wstring& root, const std::vector<PackageEntry>& entries,
                                           PackageTree tree)
{
    // Uses the real file system; the overload below takes the operations as a parameter.
    return removePackageFiles(root, entries, tree, realFileOperations());
}

std::vector<LeftBehind> removePackageFiles(const std::wstring& root, const std::vector<PackageEntry>& entries,
                                           PackageTree tree, FileOperations& operations)
{
    // The root is checked before anything is judged; this check is the one that raises out of
    // removal.
    ensureSafeInstallPath(root);
    return removeTreeFiles(TreeOwnership::installedIn(root, tree, runningPackageRecord(entries)), operations);
}

std::vector<LeftBehind> removeTreeFiles(const TreeOwnership& ours, FileOperations& operations)
{
    const std::wstring& root = ours.root();
    ensureSafeInstallPath(root);
    std::vector<LeftBehind> left;
    // Removed and Absent both count as gone. A folder refused as not empty still holds the user's
    // files and is meant to stay, so it is not reported. Any other outcome is recorded.
    const auto note = [&left](const std::wstring& path, RemovalResult result, bool isFolder) {
        if (result.outcome == RemovalOutcome::Removed || result.outcome == RemovalOutcome::Absent) return;
        // A folder that still holds files that are not ours is meant to stay.
        if (isFolder && result.outcome == RemovalOutcome::Refused && result.error == ERROR_DIR_NOT_EMPTY) return;
        left.push_back({path, result.outcome, result.error});
    };
    std::set<std::wstring> folders;
    // ownedProof gives full paths and ownedFiles gives relative ones, so each file is joined to
    // root and compared by location. The proof is skipped here and handled by removeProofWhenAlone
    // at the end.
    const std::vector<std::wstring> proof = ours.ownedProof();
    for (const std::wstring& relative : ours.ownedFiles()) {
        const std::wstring file = appendPath(root, relative);
        if (std::any_of(proof.begin(), proof.end(), [&](const std::wstring& p) { return sameLocation(p, file); }))
            continue; // last, below
        try {
            // Each file's own path is checked too. One that leads through a link is recorded as
            // NotOurs and left untouched, so the exception goes no further.
            ensureSafeInstallPath(file);
        } catch (const std::exception&) {
            left.push_back({file, RemovalOutcome::NotOurs}); // leads through a link
            continue;
        }
        // A file judged by its bytes is removed only while they are unchanged; a file that is ours
        // by its name or by the content proof is removed outright.
        const RecordedFile* expected = ours.expectedBytes(relative);
        note(file, expected ? operations.removeFileIfUnchanged(file, *expected) : operations.removeFile(file), false);
        // Collects every ancestor strictly below root. For example, root\a\b\f.dll adds root\a\b
        // and root\a. Root itself is left for removeProofWhenAlone.
        for (std::wstring folder = parentPath(file); folder.size() > root.size() && folder != root;
             folder = parentPath(folder))
            folders.insert(folder);
    }
    // Longer paths come first, so each child folder is tried before its parent; stable_sort keeps
    // the set's order among equal lengths.
    std::vector<std::wstring> deepestFirst(folders.begin(), folders.end());
    std::stable_sort(deepestFirst.begin(), deepestFirst.end(),
                     [](const std::wstring& a, const std::wstring& b) { return a.size() > b.size(); });
    for (const std::wstring& folder : deepestFirst) note(folder, operations.removeEmptyFolder(folder), true);
    // A folder that keeps anything of ours keeps the proof that it is ours and what is.
    if (left.empty())
        if (const std::optional<ProofLeft> stayed = removeProofWhenAlone(ours, operations))
            note(stayed->path, stayed->result, false);
    return left;
}

} // namespace elvara
