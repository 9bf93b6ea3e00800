/*
 * Plans an uninstall and then carries it out. planUninstall builds the layout of the bundle and
 * product folders and surveys both. Any survey refusal, or a package file in use, stops it there.
 * Otherwise it passes the surveyed trees to planRemoval, which yields gated steps.
 * carryOutUninstall runs those steps in order through Removal. Every deletion goes through
 * LoggedOperations, which logs it and records that something went. Problems, user files kept and
 * whether a copy must finish the removal all end up in the UninstallReport. The plan must come
 * from planUninstall, since Removal reads its layouts, surveys and steps as given.
 */
#include "uninstall.h"

#include "base/event_log.h"
#include "base/file_identity.h"
#include "base/path_text.h"
#include "install/entry_inspection.h"
#include "install/filesystem_ops.h"
#include "install/folder_tree.h"
#include "install/install_locations.h"
#include "install/in_use.h"
#include "install/install_plan.h"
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

// treeLayoutOf pushes exactly one executable, which for the product tree is the uninstaller's
// path. This therefore needs productLayout to have come from treeLayoutOf; front() of an empty
// vector is undefined.
const std::wstring& uninstallerOf(const UninstallPlan& plan) { return plan.productLayout.executables.front(); }

// A user's file or folder that an update kept beside a package file of its own name
// takes that name back once the package file is gone. A link keeps its derived name: at
// a name that the record lists, later runs would take it for a link in the package's place.
std::vector<NameToTakeBack> namesToTakeBack(const TreeLayout& layout, PackageTree tree,
                                            const InstallRecord& runningPackage)
{
    // Each name pairs the user's entry at its present, derived path with the full path of the name
    // it should take back.
    std::vector<NameToTakeBack> names;
    const TreeOwnership ours = TreeOwnership::installedIn(layout.folder.shown(), tree, runningPackage);
    for (const NameToGiveBack& kept : ours.keptBeside()) {
        // Skipped when the record lists the present name, since that name is a package file's.
        // Also skipped in the bundle when the own name is a plug-in module name.
        if (ours.lists(kept.present) || (tree == PackageTree::Bundle && isPluginModuleName(kept.own))) continue;
        const std::wstring present = appendPath(layout.folder.shown(), kept.present);
        // Only a real file or folder qualifies; a link or an entry that has vanished gets no name
        // back.
        const EntryKind kind = inspectEntry(present);
        if (kind == EntryKind::File || kind == EntryKind::Folder)
            names.push_back({present, appendPath(layout.folder.shown(), kept.own)});
    }
    return names;
}

// Selects the bundle or product layout and survey, and adds the names to take back.
SurveyedTree surveyedTree(const UninstallPlan& plan, PackageTree tree, const InstallRecord& runningPackage)
{
    const TreeLayout& layout = tree == PackageTree::Bundle ? plan.bundleLayout : plan.productLayout;
    const TreeSurvey& survey = tree == PackageTree::Bundle ? plan.bundle : plan.product;
    SurveyedTree surveyed{layout.folder.shown(), survey.present, survey.holdsNoFiles, {}, survey.packageFolders,
                          survey.userFiles, namesToTakeBack(layout, tree, runningPackage)};
    for (const std::wstring& file : survey.packageFiles) {
        // Proof is tested before Uninstaller, so a file is tagged Proof if it is the marker or
        // record of either tree.
        PackageFileRole role = PackageFileRole::Other;
        if (isProofOf(plan.bundleLayout, file) || isProofOf(plan.productLayout, file))
            role = PackageFileRole::Proof;
        else if (sameLocation(file, uninstallerOf(plan)))
            role = PackageFileRole::Uninstaller;
        surveyed.packageFiles.push_back({file, role});
    }
    return surveyed;
}

constexpr wchar_t heldFolderReason[] = L"in use by another program (a window or command prompt open in it counts)";

// NotOurs carries no useful system error, so it gets its own text; every other outcome is
// described from its error code.
std::wstring reasonOf(const RemovalResult& result)
{
    if (result.outcome == RemovalOutcome::NotOurs) return L"replaced by a link or by another kind of entry";
    return utf8ToWide(systemErrorDescription(result.error));
}

// The log names each entry that goes.
class LoggedOperations : public FileOperations {
public:
    // Holds a reference to Removal's flag, so the flag must outlive this object and be constructed
    // before it.
    explicit LoggedOperations(bool& removedSomething) : removedSomething_(removedSomething) {}
    RemovalResult removeFile(const std::wstring& path) override { return logged(path, removeFileVerified(path)); }
    RemovalResult removeEmptyFolder(const std::wstring& path) override
    {
        return logged(path, removeEmptyFolderVerified(path));
    }

private:
    RemovalResult logged(const std::wstring& path, RemovalResult result)
    {
        if (result.outcome == RemovalOutcome::Removed) {
            removedSomething_ = true;
            event_log::write(L"removed " + path);
        }
        return result;
    }
    bool& removedSomething_;
};

// Carries out the plan's steps, each verified where it acts; notes what went and what
// stayed, and why.
class Removal {
public:
    Removal(const UninstallPlan& plan, UninstallReport& report)
        : plan_(plan), report_(report), layouts_{plan.bundleLayout, plan.productLayout}
    {
    }

    // Gates are judged before each step. A skipped step counts as not gone, so a chain of
    // AfterThePreviousStep steps all skip once one link fails. For example, if a RemoveFile fails,
    // the problem list is no longer empty and every later WhileAllWent step is skipped.
    void apply()
    {
        bool previousWent = true;
        bool uninstallerWent = false;
        std::size_t problemsAtTheChecks = 0;
        bool checked = false;
        for (const RemovalStep& step : plan_.removal.steps) {
            // Computed before the step runs, from the problems of all earlier steps.
            const bool allWent = report_.problems.empty();
            if ((step.gate == RemovalStep::Gate::WhileAllWent && !allWent) ||
                (step.gate == RemovalStep::Gate::AfterThePreviousStep && !previousWent) ||
                (step.gate == RemovalStep::Gate::OnceTheUninstallerWent && !uninstallerWent)) {
                previousWent = false;
                continue;
            }
            previousWent = carryOut(step);
            // Only the RemoveUninstaller step sets this, so an OnceTheUninstallerWent step runs
            // only after that step has actually succeeded.
            if (step.action == RemovalStep::Action::RemoveUninstaller) uninstallerWent = previousWent;
            if (step.action == RemovalStep::Action::CheckNothingLeft) {
                checked = true;
                // Keeps the count as of the latest check; problems raised after the last check do
                // not block the kept-files report below.
                problemsAtTheChecks = report_.problems.size();
            }
        }
        // Kept files are reported only when every check found nothing wrong. Otherwise the list
        // may hold package files the checks could not judge.
        if (checked && problemsAtTheChecks == 0) {
            report_.keptFiles = keptAfterTheChecks_;
            report_.productFolderKept = checked_[1] && !checked_[1]->userFiles.empty();
        }
        // Any problem makes the outcome Incomplete, even if much was removed.
        report_.outcome = !report_.problems.empty() ? UninstallOutcome::Incomplete
                          : removedSomething_       ? UninstallOutcome::Removed
                                                    : UninstallOutcome::NothingToRemove;
    }

private:
    // Matches the order of layouts_ and checked_: bundle first, product second.
    static std::size_t index(RemovalTree tree) { return tree == RemovalTree::Bundle ? 0 : 1; }
    static PackageTree packageTree(RemovalTree tree)
    {
        return tree == RemovalTree::Bundle ? PackageTree::Bundle : PackageTree::Product;
    }
    // Once CheckNothingLeft has run for a tree, its fresh survey replaces the planned one, so
    // later steps act on what is there now.
    const TreeSurvey& surveyOf(RemovalTree tree) const
    {
        if (checked_[index(tree)]) return *checked_[index(tree)];
        return tree == RemovalTree::Bundle ? plan_.bundle : plan_.product;
    }

    bool carryOut(const RemovalStep& step)
    {
        using Action = RemovalStep::Action;
        switch (step.action) {
        case Action::RemoveFile:
        // Removed like any file; apply tells the two actions apart to open the
        // OnceTheUninstallerWent gate.
        case Action::RemoveUninstaller:
            return file(step.path);
        case Action::RemoveEmptiedFolders:
            emptiedFolders(surveyOf(step.tree).packageFolders);
            // Always counts as gone. Any problems it records still close the WhileAllWent gate
            // through the report.
            return true;
        case Action::TakeNameBack:
            return takeNameBack(step);
        case Action::CheckNothingLeft:
            return checkNothingLeft(step.tree);
        case Action::CheckFolderCanGo:
            if (!isFolderHeldByAnotherProgram(layouts_[index(step.tree)].folder.shown())) return true;
            problem(layouts_[index(step.tree)].folder.shown(), heldFolderReason);
            return false;
        case Action::RemoveProofAndFolder:
            if (!surveyOf(step.tree).present) return true;
            return wholeTree(step.tree);
        case Action::RemoveEntry:
            return removeEntry();
        case Action::LeaveToCopy:
            // A copy is needed only when the product folder exists, judged by the checked survey
            // if there is one.
            report_.selfRemovalNeeded = surveyOf(RemovalTree::Product).present;
            return true;
        }
        // Reached only by an action value outside the cases above.
        return false;
    }

    bool file(const std::wstring& path)
    {
        const RemovalResult result = logged_.removeFile(path);
        // Absent counts as gone, so a file already deleted by someone else is no problem.
        if (result.outcome == RemovalOutcome::Removed || result.outcome == RemovalOutcome::Absent) return true;
        problem(path, reasonOf(result));
        return false;
    }

    // Folders that still hold a user's file stay; that is not a problem. A folder
    // that another program holds (a window open in it) is, and it is named.
    void emptiedFolders(const std::vector<std::wstring>& folders)
    {
        for (const std::wstring& folder : folders) {
            const RemovalResult result = logged_.removeEmptyFolder(folder);
            // A refusal because the folder is not empty is expected where a user's file remains.
            // Other refusals are problems only where holdsNoFiles reports the folder empty, or the
            // entry is no longer a plain folder of ours.
            if (result.outcome == RemovalOutcome::NotOurs ||
                (result.outcome == RemovalOutcome::Refused && result.error != ERROR_DIR_NOT_EMPTY && holdsNoFiles(folder)))
                problem(folder, meansHeldByAnotherProgram(result.error) ? heldFolderReason : reasonOf(result));
        }
    }

    // Only where the name is free; the user's item then stands where the survey saw a
    // package file.
    bool takeNameBack(const RemovalStep& step)
    {
        const EntryKind kind = inspectEntry(step.path);
        // Gives up when the user's item is no longer a real file or folder, or when something
        // already stands at the own name.
        if ((kind != EntryKind::File && kind != EntryKind::Folder) || inspectEntry(step.ownName) != EntryKind::Absent)
            return false;
        if (const DWORD error = realFileOperations().moveWithoutReplacing(step.path, step.ownName);
            error != ERROR_SUCCESS) {
            event_log::write(L"kept under its present name: " + step.path + L" (its own name " + step.ownName +
                             L" is free, but the rename failed: " + utf8ToWide(systemErrorDescription(error)) + L")");
            return false;
        }
        event_log::write(L"gave back its own name: " + step.path + L" is now " + step.ownName);
        // The user's item now stands at a package file's name. Dropping that name from the layout
        // keeps the later fresh survey from taking it for a package file still present.
        std::erase_if(layouts_[index(step.tree)].packageFiles,
                      [&](const std::wstring& file) { return sameLocation(file, step.ownName); });
        return true;
    }

    // The marker, the record and the uninstaller are removed after the checks, so finding them
    // there is expected.
    bool isLastOfItsTree(const std::wstring& path) const
    {
        return isProofOf(plan_.bundleLayout, path) || isProofOf(plan_.productLayout, path) ||
               sameLocation(path, uninstallerOf(plan_));
    }

    // Looked at afresh: the proof goes only where nothing else is left.
    bool checkNothingLeft(RemovalTree tree)
    {
        // The result compares problem counts, so it is true only when this check added a problem
        // for no new path.
        const std::size_t known = report_.problems.size();
        TreeSurvey now = surveyTree(layouts_[index(tree)]);
        if (now.refusal) problem(layouts_[index(tree)].folder.shown(), L"it changed while it was being removed");
        for (const std::wstring& file : now.packageFiles)
            if (!isLastOfItsTree(file)) problem(file, L"still present");
        // User files accumulate over both trees' checks; apply reports them only if no check found
        // a problem.
        keptAfterTheChecks_.insert(keptAfterTheChecks_.end(), now.userFiles.begin(), now.userFiles.end());
        checked_[index(tree)] = std::move(now);
        return report_.problems.size() == known;
    }

    // The record and the marker, then the folders: only from a folder that holds
    // nothing else, as the ownership rules say, and as every other program removes them.
    bool wholeTree(RemovalTree tree)
    {
        const TreeLayout& layout = layouts_[index(tree)];
        // Ownership is judged from the built-in package, not from the running package that the
        // plan used.
        const TreeOwnership ours = TreeOwnership::installedIn(layout.folder.shown(), packageTree(tree), builtInPackage());
        if (!holdsOnlyItsProof(ours)) return true; // a folder that keeps anything keeps its proof
        const std::optional<ProofLeft> left = removeProofWhenAlone(ours, logged_);
        // No proof left and the folder gone means the whole tree went.
        if (!left && inspectEntry(layout.folder.forSystem()) == EntryKind::Absent) return true;
        if (!left) {
            // Marked for deletion, a folder that another program has open stays until it lets go.
            problem(layout.folder.shown(), L"the folder could not be removed");
            return false;
        }
        // A result other than a refusal, or a refused entry that is still a file, is reported with
        // its own reason. For refused folders, the error code picks the text the user sees.
        if (left->result.outcome != RemovalOutcome::Refused || inspectEntry(left->path) == EntryKind::File)
            problem(left->path, reasonOf(left->result));
        else if (meansHeldByAnotherProgram(left->result.error))
            problem(left->path, heldFolderReason);
        else if (left->result.error == ERROR_REPARSE_TAG_MISMATCH)
            problem(left->path, reasonOf({RemovalOutcome::NotOurs}));
        else if (left->result.error == ERROR_DIR_NOT_EMPTY)
            problem(left->path, L"the folder could not be removed");
        else
            problem(left->path, reasonOf(left->result));
        return false;
    }

    bool removeEntry()
    {
        // An entry absent at planning is left alone; one deleted since then gives
        // ERROR_FILE_NOT_FOUND, which also counts as gone.
        if (!plan_.entryPresent) return true;
        // The key is deleted in the 64-bit registry view, from the root that the install scope
        // selects.
        const LSTATUS status = RegDeleteKeyExW(uninstallRegistryRoot(plan_.scope), uninstallKeyPath, KEY_WOW64_64KEY, 0);
        if (status == ERROR_SUCCESS) {
            removedSomething_ = true;
            event_log::write(L"removed the uninstall entry");
        } else if (status != ERROR_FILE_NOT_FOUND) {
            problem(L"The entry in Installed apps", utf8ToWide(systemErrorDescription(status)));
            return false;
        }
        return true;
    }

    // One line per path: the first reason found for it.
    void problem(const std::wstring& path, const std::wstring& reason)
    {
        // Only the first reason per path is kept, so a path that fails twice adds one line and
        // raises the count once.
        if (std::find(paths_.begin(), paths_.end(), path) != paths_.end()) return;
        paths_.push_back(path);
        report_.problems.push_back(path + L": " + reason);
        event_log::write(L"not removed: " + report_.problems.back());
    }

    const UninstallPlan& plan_;
    UninstallReport& report_;
    TreeLayout layouts_[2];                 // without the names given back: the user's items stand there now
    // Empty until that tree's CheckNothingLeft step has run.
    std::optional<TreeSurvey> checked_[2];  // as the checks found the trees
    std::vector<std::wstring> keptAfterTheChecks_;
    std::vector<std::wstring> paths_;
    bool removedSomething_ = false;
    // Declared after removedSomething_, so the flag it refers to is already initialized.
    LoggedOperations logged_{removedSomething_};
};

} // namespace

UninstallPlan planUninstall(const std::wstring& runningExecutable, InstallScope scope,
                            const InstallLocations& locations, const InstallRecord& runningPackage)
{
    UninstallPlan plan;
    plan.scope = scope;
    plan.bundleLayout = treeLayoutOf(locations.bundleFolder, PackageTree::Bundle, runningPackage);
    plan.productLayout = treeLayoutOf(locations.productFolder, PackageTree::Product, runningPackage);
    // Compares file identity, not path text, so a different spelling of the same file still counts
    // as the installed copy.
    plan.runsInstalledCopy = isSameEntry(extendedLengthPath(runningExecutable), extendedLengthPath(uninstallerOf(plan)));
    plan.entryPresent = uninstallEntryExists(scope);
    plan.bundle = surveyTree(plan.bundleLayout);
    plan.product = surveyTree(plan.productLayout);
    // A bundle refusal takes precedence; only one refusal is shown.
    plan.refusal = plan.bundle.refusal ? plan.bundle.refusal : plan.product.refusal;
    // This process has its own file mapped: that is no other program's use.
    const std::wstring running = plan.runsInstalledCopy ? uninstallerOf(plan) : std::wstring();
    // Probes for files in use run only when neither survey refused. A refusal returns the plan
    // before any removal steps are built.
    if (!plan.refusal) plan.refusal = refusalForFilesInUse(plan.bundleLayout, plan.bundle, running);
    if (!plan.refusal) plan.refusal = refusalForFilesInUse(plan.productLayout, plan.product, running);
    if (plan.refusal) {
        event_log::write(L"refused: " + *plan.refusal);
        return plan;
    }
    plan.removal = planRemoval(RemovalFacts{surveyedTree(plan, PackageTree::Bundle, runningPackage),
                                            surveyedTree(plan, PackageTree::Product, runningPackage),
                                            uninstallerOf(plan), plan.entryPresent, plan.runsInstalledCopy});
    return plan;
}

// The Removal object lives only for this call; it refers to the plan and fills the report that is
// returned.
UninstallReport carryOutUninstall(const UninstallPlan& plan)
{
    UninstallReport report;
    Removal(plan, report).apply();
    return report;
}

} // namespace elvara
