#include "installed_uninstaller_removal.h"

#include "base/event_log.h"
#include "base/file_identity.h"
#include "base/path_text.h"
#include "install/filesystem_ops.h"
#include "install/install_locations.h"
#include "install/ownership.h"
#include "install/uninstall_registration.h"
#include "install/verified_removal.h"
#include "built_in_package.h"
#include "restart_deletion.h"
#include "tree_survey.h"

#include <windows.h>

#include <algorithm>
#include <optional>

namespace elvara {

namespace {

struct UninstallRemains {
    TreeLayout productLayout;
    TreeSurvey product;
};

// The product folder as an uninstall leaves it: the exact marker, no entry, and no
// package file in either tree but the proofs and the uninstaller. Anything else means
// this is not the end of an uninstall: an installation in place, a foreign folder, or
// a caller of the hidden switch.
std::optional<UninstallRemains> remainsOfUninstall(InstallScope scope)
{
    const InstallLocations locations = resolveInstallLocations(scope);
    const TreeLayout bundleLayout = treeLayoutOf(locations.bundleFolder, PackageTree::Bundle, builtInPackage());
    UninstallRemains remains{treeLayoutOf(locations.productFolder, PackageTree::Product, builtInPackage()), {}};
    const TreeSurvey bundle = surveyTree(bundleLayout);
    remains.product = surveyTree(remains.productLayout);
    const std::wstring& uninstaller = remains.productLayout.executables.front();
    const auto onlyLastFiles = [&](const TreeSurvey& survey) {
        return std::all_of(survey.packageFiles.begin(), survey.packageFiles.end(), [&](const std::wstring& file) {
            return isProofOf(bundleLayout, file) || isProofOf(remains.productLayout, file) ||
                   sameLocation(file, uninstaller);
        });
    };
    if (bundle.refusal || remains.product.refusal || !remains.product.markerIsExact || uninstallEntryExists(scope) ||
        !onlyLastFiles(bundle) || !onlyLastFiles(remains.product)) {
        event_log::write(L"self-removal: the product folder is not the remains of an uninstall; nothing deleted");
        return std::nullopt;
    }
    return remains;
}

// Through the handle it was judged by, when there is one.
void scheduleUnderItsOwnName(const std::wstring& uninstaller, HANDLE judged = nullptr)
{
    if (judged ? deleteAtRestartUnderItsOwnName(uninstaller, judged) : deleteAtRestartUnderItsOwnName(uninstaller))
        event_log::write(L"self-removal: " + uninstaller + L" will be deleted at the next restart");
}

} // namespace

void removeInstalledUninstaller(InstallScope scope)
{
    const std::optional<UninstallRemains> remains = remainsOfUninstall(scope);
    if (!remains) return;
    const std::wstring& uninstaller = remains->productLayout.executables.front();
    // The first process may take a moment to let go of its image.
    RemovalResult result{RemovalOutcome::Refused};
    for (int attempt = 0; attempt < 100; ++attempt) {
        result = removeFileVerified(uninstaller);
        if (result.outcome != RemovalOutcome::Refused) break;
        Sleep(100);
    }
    if (result.outcome == RemovalOutcome::NotOurs) return;
    if (result.outcome == RemovalOutcome::Refused) return scheduleUnderItsOwnName(uninstaller);
    event_log::write(L"self-removal: removed " + uninstaller);
    if (!remains->product.userFiles.empty()) return;
    if (const std::optional<ProofLeft> left =
            removeProofWhenAlone(TreeOwnership::installedIn(remains->productLayout.folder.shown(), PackageTree::Product,
                                                            builtInPackage()),
                                 realFileOperations())) {
        event_log::write(L"self-removal: not removed: " + left->path);
        return;
    }
    event_log::write(L"self-removal: removed " + remains->productLayout.folder.shown());
}

void scheduleInstalledUninstaller(InstallScope scope)
{
    // Without the lock an installation may swap folders at any moment: the file is held
    // before the folder is judged, and only that file is renamed, and only while it still
    // stands at its place.
    const std::wstring uninstaller =
        treeLayoutOf(resolveInstallLocations(scope).productFolder, PackageTree::Product, builtInPackage()).executables.front();
    const UniqueFile held = openedForRenaming(uninstaller);
    if (!held || !remainsOfUninstall(scope)) return;
    const UniqueFile atItsPlace = openedForRenaming(uninstaller);
    if (atItsPlace && isSameEntry(held.get(), atItsPlace.get())) scheduleUnderItsOwnName(uninstaller, held.get());
}

} // namespace elvara
