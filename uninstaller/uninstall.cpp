#include "uninstall.h"

#include "base/event_log.h"
#include "base/file_identity.h"
#include "base/path_text.h"
#include "install/entry_inspection.h"
#include "install/filesystem_ops.h"
#include "install/folder_tree.h"
#include "install/install_locations.h"
#include "install/in_use.h"
#include "install/ownership.h"
#include "install/uninstall_registration.h"
#include "install/user_file_carry.h"
#include "install/verified_removal.h"
#include "package/text.h"

#include <windows.h>

#include <algorithm>
#include <iterator>
#include <set>

namespace elvara {

namespace {

const std::wstring& uninstallerOf(const UninstallPlan& plan) { return plan.productLayout.executables.front(); }

// Whether the tree holds anything that this run would remove.
bool holdsWork(const TreeLayout& layout, const TreeSurvey& survey, const std::wstring& runningExecutable)
{
    if (survey.present && survey.holdsNoFiles) return true; // an empty folder is nobody's: it goes
    const bool runsInside = isOneOf(runningExecutable, survey.packageFiles);
    for (const std::wstring& file : survey.packageFiles) {
        if (sameLocation(file, runningExecutable)) continue;
        // A folder that keeps anything keeps its proof.
        if (isProofOf(layout, file) && (!survey.userFiles.empty() || runsInside)) continue;
        return true;
    }
    return false;
}

// A user's file or folder that an update kept beside a package file of its own name
// gets that name back once the package file is gone. A link keeps its derived name: at
// a name that the record lists, later runs would take it for a link in the package's place.
// Returns the layout without the names given back: the user's items stand there now.
TreeLayout giveNamesBack(TreeLayout layout, PackageTree tree)
{
    const TreeOwnership ours = TreeOwnership::installedIn(layout.folder, tree, builtInPackage());
    for (const NameToGiveBack& kept : ours.keptBeside()) {
        if (ours.lists(kept.present) || (tree == PackageTree::Bundle && isPluginModuleName(kept.own))) continue;
        const std::wstring present = appendPath(layout.folder, kept.present);
        const std::wstring own = appendPath(layout.folder, kept.own);
        const EntryKind kind = inspectEntry(present);
        if ((kind != EntryKind::File && kind != EntryKind::Folder) || inspectEntry(own) != EntryKind::Absent) continue;
        if (realFileOperations().moveWithoutReplacing(present, own) != ERROR_SUCCESS) continue;
        event_log::write(L"gave back its own name: " + present + L" is now " + own);
        std::erase_if(layout.packageFiles, [&](const std::wstring& file) { return sameLocation(file, own); });
    }
    return layout;
}

std::wstring reasonOf(const RemovalResult& result)
{
    if (result.outcome == RemovalOutcome::NotOurs) return L"replaced by a link or by another kind of entry";
    return utf8ToWide(systemErrorDescription(result.error));
}

class Removal {
public:
    explicit Removal(UninstallReport& report) : report_(report) {}

    bool file(const std::wstring& path)
    {
        const RemovalResult result = removeFileVerified(path);
        if (result.outcome == RemovalOutcome::Removed) {
            removedSomething = true;
            event_log::write(L"removed " + path);
        }
        if (result.outcome == RemovalOutcome::Removed || result.outcome == RemovalOutcome::Absent) return true;
        problem(path, reasonOf(result));
        return false;
    }

    // Folders that still hold a user's file stay; that is not a problem. A folder
    // that another program holds (a window open in it) is, and it is named.
    void emptiedFolders(const TreeSurvey& survey)
    {
        for (const std::wstring& folder : survey.packageFolders) {
            const RemovalResult result = removeEmptyFolderVerified(folder);
            if (result.outcome == RemovalOutcome::Removed) {
                removedSomething = true;
                event_log::write(L"removed " + folder);
            } else if (result.outcome == RemovalOutcome::NotOurs ||
                       (result.outcome == RemovalOutcome::Refused && result.error != ERROR_DIR_NOT_EMPTY &&
                        holdsNoFiles(folder))) {
                problem(folder, meansHeldByAnotherProgram(result.error)
                                    ? L"in use by another program (a window or command prompt open in it counts)"
                                    : reasonOf(result));
            }
        }
    }

    // The record and the marker, then the folders: only from a folder that holds
    // nothing else, as the ownership rules say.
    void wholeTree(const TreeLayout& layout, PackageTree tree, const TreeSurvey& survey)
    {
        const TreeOwnership ours = TreeOwnership::installedIn(layout.folder, tree, builtInPackage());
        if (!holdsOnlyItsProof(ours)) return;
        for (const std::wstring& proof : ours.ownedProof())
            if (!file(proof)) return;
        const std::size_t known = paths_.size();
        emptiedFolders(survey);
        if (paths_.size() == known && inspectEntry(layout.folder) != EntryKind::Absent)
            problem(layout.folder, L"the folder could not be removed");
    }

    // One line per path: the first reason found for it.
    void problem(const std::wstring& path, const std::wstring& reason)
    {
        if (std::find(paths_.begin(), paths_.end(), path) != paths_.end()) return;
        paths_.push_back(path);
        report_.problems.push_back(path + L": " + reason);
        event_log::write(L"not removed: " + report_.problems.back());
    }

    bool removedSomething = false;

private:
    UninstallReport& report_;
    std::vector<std::wstring> paths_;
};

} // namespace

bool UninstallPlan::nothingToRemove() const
{
    const std::wstring running = runsInstalledCopy ? productLayout.executables.front() : std::wstring();
    return !entryPresent && !holdsWork(bundleLayout, bundle, running) && !holdsWork(productLayout, product, running);
}

UninstallPlan planUninstall(const std::wstring& runningExecutable, InstallScope scope,
                            const InstallLocations& locations, const InstallRecord& runningPackage)
{
    UninstallPlan plan;
    plan.scope = scope;
    plan.bundleLayout = treeLayoutOf(locations.bundleFolder, PackageTree::Bundle, runningPackage);
    plan.productLayout = treeLayoutOf(locations.productFolder, PackageTree::Product, runningPackage);
    plan.runsInstalledCopy = isSameEntry(extendedLengthPath(runningExecutable), extendedLengthPath(uninstallerOf(plan)));
    plan.entryPresent = uninstallEntryExists(scope);
    plan.bundle = surveyTree(plan.bundleLayout);
    plan.product = surveyTree(plan.productLayout);
    plan.refusal = plan.bundle.refusal ? plan.bundle.refusal : plan.product.refusal;
    // This process has its own file mapped: that is no other program's use.
    const std::wstring running = plan.runsInstalledCopy ? uninstallerOf(plan) : std::wstring();
    if (!plan.refusal) plan.refusal = refusalForFilesInUse(plan.bundleLayout, plan.bundle, running);
    if (!plan.refusal) plan.refusal = refusalForFilesInUse(plan.productLayout, plan.product, running);
    if (plan.refusal) event_log::write(L"refused: " + *plan.refusal);
    return plan;
}

UninstallReport carryOutUninstall(const UninstallPlan& plan)
{
    UninstallReport report;
    Removal removal(report);
    const std::wstring& uninstaller = uninstallerOf(plan);
    const auto lastOfItsTree = [&](const std::wstring& path) {
        return isProofOf(plan.bundleLayout, path) || isProofOf(plan.productLayout, path) ||
               sameLocation(path, uninstaller);
    };

    // Every package file but the records, the markers and the uninstaller, then the
    // folders that emptied.
    for (const TreeSurvey* survey : {&plan.bundle, &plan.product}) {
        for (const std::wstring& file : survey->packageFiles)
            if (!lastOfItsTree(file)) removal.file(file);
        removal.emptiedFolders(*survey);
    }
    const TreeLayout bundleLayout = giveNamesBack(plan.bundleLayout, PackageTree::Bundle);
    const TreeLayout productLayout = giveNamesBack(plan.productLayout, PackageTree::Product);

    // Looked at afresh: the proof goes only where nothing else is left.
    const TreeSurvey bundle = surveyTree(bundleLayout);
    const TreeSurvey product = surveyTree(productLayout);
    for (const TreeSurvey* survey : {&bundle, &product}) {
        const std::wstring& folder = survey == &bundle ? plan.bundleLayout.folder : plan.productLayout.folder;
        if (survey->refusal) removal.problem(folder, L"it changed while it was being removed");
        for (const std::wstring& file : survey->packageFiles)
            if (!lastOfItsTree(file)) removal.problem(file, L"still present");
    }
    if (!report.problems.empty()) {
        report.outcome = UninstallOutcome::Incomplete;
        return report;
    }

    report.keptFiles = bundle.userFiles;
    report.keptFiles.insert(report.keptFiles.end(), product.userFiles.begin(), product.userFiles.end());
    if (bundle.present && bundle.userFiles.empty()) removal.wholeTree(plan.bundleLayout, PackageTree::Bundle, bundle);
    if (!report.problems.empty()) {
        report.outcome = UninstallOutcome::Incomplete;
        return report;
    }

    // The entry goes last: while anything of ours stays, it leads to an uninstaller that
    // finishes the job. The installed copy's own file and folder are left to its copy,
    // which requires the entry gone.
    const auto removeEntry = [&] {
        if (!plan.entryPresent) return true;
        const LSTATUS status = RegDeleteKeyExW(uninstallRegistryRoot(plan.scope), uninstallKeyPath, KEY_WOW64_64KEY, 0);
        if (status == ERROR_SUCCESS) {
            removal.removedSomething = true;
            event_log::write(L"removed the uninstall entry");
        } else if (status != ERROR_FILE_NOT_FOUND) {
            removal.problem(L"The entry in Installed apps", utf8ToWide(systemErrorDescription(status)));
            return false;
        }
        return true;
    };
    report.productFolderKept = !product.userFiles.empty();
    if (plan.runsInstalledCopy) {
        if (!removeEntry()) {
            report.outcome = UninstallOutcome::Incomplete;
            return report;
        }
        report.selfRemovalNeeded = product.present;
    } else {
        if (product.present && removal.file(uninstaller) && !report.productFolderKept)
            removal.wholeTree(plan.productLayout, PackageTree::Product, product);
        if (report.problems.empty()) removeEntry();
    }
    report.outcome = !report.problems.empty()   ? UninstallOutcome::Incomplete
                     : removal.removedSomething ? UninstallOutcome::Removed
                                                : UninstallOutcome::NothingToRemove;
    return report;
}

} // namespace elvara
