/*
 * Keeps the uninstall entry pointing at a copy of the staged uninstaller, named "<product
 * leaf>.uninstall-<token>.exe" beside the product folder, while the install folders are swapped.
 * prepare makes the copy, then either points the existing entry at it or registers a new entry.
 * settle points the entry back at the installed uninstaller, and undo brings back the entry's
 * state from before prepare. Each of them removes copies only after the entry has stopped naming
 * them. settleSwapUninstallers does the same for recovery from the entry alone, then removes every
 * copy that the entry does not name.
 */
#include "install/swap_uninstaller.h"

#include "base/event_log.h"
#include "base/file_identity.h"
#include "base/path_text.h"
#include "base/unique_handle.h"
#include "install/entry_inspection.h"
#include "install/folder_tree.h"
#include "install/path_safety.h"
#include "install/recovery.h"
#include "install/run_log.h"
#include "install/run_token.h"
#include "install/uninstall_registration.h"
#include "install/verified_removal.h"

#include <windows.h>


namespace elvara {

namespace {

constexpr std::wstring_view infix = L".uninstall-";
constexpr std::wstring_view extension = L".exe";

bool isSwapUninstallerName(const std::wstring& productFolder, std::wstring_view name)
{
    // For a product folder whose leaf is "App", "App.uninstall-0123456789abcdef.exe" passes: 3 +
    // 11 + 16 + 4 = 34 characters.
    const std::wstring prefix = leafOf(productFolder) + std::wstring(infix);
    if (name.size() != prefix.size() + runTokenDigits + extension.size()) return false;
    // The prefix and the extension match ignoring case, but the token between them must still be
    // lower-case hex.
    if (CompareStringOrdinal(name.data(), static_cast<int>(prefix.size()), prefix.data(), static_cast<int>(prefix.size()),
                             TRUE) != CSTR_EQUAL ||
        CompareStringOrdinal(name.data() + name.size() - extension.size(), static_cast<int>(extension.size()),
                             extension.data(), static_cast<int>(extension.size()), TRUE) != CSTR_EQUAL)
        return false;
    return isRunToken(name.substr(prefix.size(), runTokenDigits));
}

// Every copy beside the product folder but the one that the entry names; one that is
// running stays, for its own copy to delete once it has ended.
bool removeCopiesNotNamed(const InstallLocations& locations, const char* phase) noexcept
{
    bool allGone = true;
    try {
        const std::optional<std::wstring> named = uninstallEntryProgram(locations.scope);
        const std::wstring parent = parentPath(locations.productFolder);
        for (const std::wstring& name : folderEntryNames(parent)) {
            if (!isSwapUninstallerName(locations.productFolder, name)) continue;
            const std::wstring copy = appendPath(parent, name);
            // The copy that the entry names stays, since the entry may still launch it.
            // sameLocation decides the match.
            if (named && sameLocation(*named, copy)) continue;
            const RemovalResult removed = removeFileVerified(copy);
            // Absent counts as gone. Any other failed outcome clears allGone, so the caller learns
            // that copies remain.
            if (removed.outcome == RemovalOutcome::Removed)
                event_log::write(std::string(phase) + ": removed " + printablePath(copy));
            else if (removed.outcome != RemovalOutcome::Absent) {
                allGone = false;
                event_log::write(std::string(phase) + ": could not remove " + printablePath(copy) + " yet (Win32 error " +
                                 std::to_string(removed.error) + ")");
            }
        }
    } catch (const std::exception& failure) {
        // A failure while listing or reading the entry ends the pass with false. Copies removed
        // before it stay removed.
        event_log::writeFailure(std::string(phase) + ": the uninstaller's copies", failure);
        return false;
    } catch (...) {
        return false;
    }
    return allGone;
}

} // namespace

bool removeEndedSwapUninstallers(const InstallLocations& locations) noexcept
{
    return removeCopiesNotNamed(locations, "self-removal");
}

std::wstring swapUninstallerPath(const std::wstring& productFolder, std::wstring_view token)
{
    return appendPath(parentPath(productFolder),
                      leafOf(productFolder) + std::wstring(infix) + std::wstring(token) + std::wstring(extension));
}

bool isSwapUninstaller(const std::wstring& productFolder, const std::wstring& path) noexcept
{
    try {
        // The name is not enough on its own: the parent must be the very folder that holds the
        // product folder, compared by identity, so a copy with the same name elsewhere is refused.
        // Any exception gives false.
        return isSwapUninstallerName(productFolder, leafOf(path)) &&
               isSameEntry(extendedLengthPath(parentPath(path)), extendedLengthPath(parentPath(productFolder)));
    } catch (...) {
        return false;
    }
}

SwapUninstaller::SwapUninstaller(const InstallLocations& locations, std::wstring_view token,
                                 std::wstring stagedUninstaller, std::uint64_t installedBytes)
    : locations_(locations), copy_(swapUninstallerPath(locations.productFolder, token)),
      stagedUninstaller_(std::move(stagedUninstaller)), installedBytes_(installedBytes)
{
}

void SwapUninstaller::prepare()
{
    ensureSafeInstallPath(copy_);
    // Recorded before anything changes, so that undo knows whether to point the entry back or
    // remove the entry that prepare registered.
    entryExisted_ = uninstallEntryExists(locations_.scope);
    // Never over an existing file: the name is the run's own.
    const BOOL copied = CopyFileW(extendedLengthPath(stagedUninstaller_).c_str(), extendedLengthPath(copy_).c_str(), TRUE);
    if (!copied) throw FilesystemFailure("write", GetLastError(), copy_);
    // Set as soon as the copy exists and before the entry is touched, so settle and undo still
    // restore the entry and remove the copy if pointing or registering throws.
    prepared_ = true;
    if (entryExisted_) {
        if (!pointUninstallEntryAt(locations_.scope, copy_))
            throw FilesystemFailure("write", ERROR_WRITE_FAULT, std::wstring(uninstallKeyPath));
    } else {
        registerUninstallEntry(locations_, installedBytes_, copy_);
    }
    event_log::write("the uninstall entry names " + printablePath(copy_) + " while the folders are swapped");
}

void SwapUninstaller::settle() noexcept
{
    if (!prepared_) return;
    // While the entry cannot name the installed uninstaller, the copy still serves.
    if (pointUninstallEntryAt(locations_.scope, installedUninstallerPath(locations_)))
        removeCopiesNotNamed(locations_, "clean-up");
}

void SwapUninstaller::undo() noexcept
{
    if (!prepared_) return;
    // Copies are removed only once the entry is back as it was. If that fails, the copy stays for
    // the entry that still names it.
    if (entryExisted_ ? pointUninstallEntryAt(locations_.scope, installedUninstallerPath(locations_))
                      : removeUninstallEntry(locations_.scope))
        removeCopiesNotNamed(locations_, "rollback");
}

void settleSwapUninstallers(const InstallLocations& locations) noexcept
{
    try {
        const std::wstring installed = installedUninstallerPath(locations);
        // Acts only when the entry names a copy of this form; an entry that names anything else is
        // left as it is.
        if (const auto program = uninstallEntryProgram(locations.scope);
            program && isSwapUninstaller(locations.productFolder, *program)) {
            if (inspectEntry(installed) == EntryKind::File) {
                if (pointUninstallEntryAt(locations.scope, installed))
                    event_log::write("recovery: the uninstall entry names " + printablePath(installed) + " again");
            } else if (inspectEntry(locations.bundleFolder) == EntryKind::Absent) {
                // No plug-in and no uninstaller of ours: at most a folder that keeps the
                // user's files, as an uninstall left it.
                if (removeUninstallEntry(locations.scope))
                    event_log::write("recovery: nothing of ours to uninstall stands; the uninstall entry is removed");
            }
        }
    } catch (const std::exception& failure) {
        event_log::writeFailure("recovery: the uninstall entry", failure);
    } catch (...) {
    }
    // Runs even after a failure above, so stray copies go either way. The copy that the entry
    // still names stays.
    removeCopiesNotNamed(locations, "recovery");
}

} // namespace elvara
