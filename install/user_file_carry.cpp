/*
 * Moves the user's own items from an old install folder into a new one. carryFacts surveys both
 * folders and reads the ownership record, planCarry turns those facts into ordered steps, and
 * CarryApplier runs each step against the disk as it stands at that moment. Everything made, moved
 * or noted is recorded in a CarryResult. carryBack reads that result backwards to undo the carry:
 * the moved items first, newest first, then the folders the carry created.
 */
#include "install/user_file_carry.h"

#include "base/file_identity.h"
#include "base/path_text.h"
#include "install/entry_inspection.h"
#include "install/folder_survey.h"

#include <algorithm>

namespace elvara {

namespace {

// Maps a survey kind onto the plan's kind. An Unreadable entry becomes Unexamined, so the plan
// assumes nothing about what it holds.
FoundKind foundKind(EntryKind kind) noexcept
{
    switch (kind) {
    case EntryKind::File: return FoundKind::File;
    case EntryKind::Folder: return FoundKind::Folder;
    case EntryKind::Link:
    case EntryKind::Absent: return FoundKind::Link; // listed but not openable: a link that leads nowhere
    case EntryKind::Unreadable: break;
    }
    return FoundKind::Unexamined;
}

// Only a file can count as ours. Whether the record names this path itself, or anything beneath
// it, is kept separately, so the plan can tell a user folder from one that also holds package
// files. linkApart is asked only of links, and a listing error is copied only when the survey
// could not list the entry.
OldItem oldItem(const std::wstring& root, const SurveyedEntry& entry, const TreeOwnership& ours)
{
    OldItem item{relativeToSurveyed(root, entry.path), foundKind(entry.kind)};
    item.ours = item.kind == FoundKind::File && ours.isOurs(item.relative);
    item.packageNamesIt = ours.lists(item.relative);
    item.packageNamesBelow = ours.listsAnythingBelow(item.relative);
    if (item.kind == FoundKind::Link) item.linkApart = isLinkApartFromItsTarget(entry.path);
    if (entry.unlistable) item.listingError = entry.error;
    return item;
}

// Each step acts on the disk as it is now: a folder is made only where no folder
// stands, and a move never replaces anything.
class CarryApplier {
public:
    // Keeps references to the roots, the operations and the callback, so all of them must outlive
    // the applier; applyCarry builds it as a temporary for one apply.
    CarryApplier(const std::wstring& fromRoot, const std::wstring& toRoot, FileOperations& operations,
                 bool stopAtFailure, const BeforeCarry& beforeCarry)
        : fromRoot_(fromRoot), toRoot_(toRoot), operations_(operations), stopAtFailure_(stopAtFailure),
          beforeCarry_(beforeCarry)
    {
    }

    // Rvalue-qualified because result_ is moved out, so an applier serves one plan. Without
    // stopAtFailure a plan problem is recorded but the steps still run, and since fail keeps only
    // the first failure, the plan problem stays the reported one.
    CarryResult apply(const CarryPlan& plan) &&
    {
        if (plan.problem) {
            result_.failure = failureOf(fromRoot_, *plan.problem);
            if (stopAtFailure_) return std::move(result_);
        }
        // Only the latest failed item is remembered, so skipping covers the steps of that item
        // that follow before another item fails.
        const std::wstring* failedItem = nullptr; // the rest of its steps are skipped
        for (const CarryStep& step : plan.steps) {
            // With stopAtFailure, the first recorded failure ends the loop; without it, every step
            // is tried.
            if (stopAtFailure_ && result_.failure) break;
            if (failedItem && *failedItem == step.item) continue;
            if (!applied(step)) failedItem = &step.item;
        }
        return std::move(result_);
    }

private:
    const std::wstring& fromRoot_;
    const std::wstring& toRoot_;
    FileOperations& operations_;
    bool stopAtFailure_;
    const BeforeCarry& beforeCarry_;
    CarryResult result_;

    // Keeps only the first failure, as a full path under the old root, and returns false so a step
    // can end with return fail(...).
    bool fail(const std::wstring& item, DWORD error)
    {
        if (!result_.failure) result_.failure = CarryFailure{appendPath(fromRoot_, item), error};
        return false;
    }

    // The plan compares names as letter case folds; the disk may fold otherwise, or
    // something may have changed since the survey: a folder missing on the way in the new
    // folder is made, and nothing goes where a link or a file stands.
    DWORD readyTheWay(const std::wstring& relative)
    {
        std::wstring folder;
        // Walks the parent components from the top, e.g. "a/b/c.txt" checks "a" then "a/b"; the
        // last name is left to the step itself.
        for (const std::wstring& component : lexPath(parentPath(relative)).components) {
            folder = appendPath(folder, component);
            const std::wstring path = appendPath(toRoot_, folder);
            const EntryKind kind = inspectEntry(path);
            if (kind == EntryKind::Folder) continue;
            // A file, a link or an unreadable entry in the way gives ERROR_CANT_RESOLVE_FILENAME;
            // nothing is replaced.
            if (kind != EntryKind::Absent) return ERROR_CANT_RESOLVE_FILENAME;
            // A dangling link reads as absent too, and is refused here as a name in use.
            if (const DWORD error = makeFolder(folder); error != ERROR_SUCCESS) return error;
        }
        return ERROR_SUCCESS;
    }

    // Made where nothing stands, and remembered so that a carry taken back removes it.
    DWORD makeFolder(const std::wstring& relative)
    {
        // CreateDirectoryW fails if anything already stands at the name, which keeps the rule that
        // a folder is made only where none stands.
        if (!CreateDirectoryW(extendedLengthPath(appendPath(toRoot_, relative)).c_str(), nullptr)) return GetLastError();
        // Only folders made here are recorded, so carryBack never removes one that was there
        // before.
        result_.createdFolders.push_back(relative);
        return ERROR_SUCCESS;
    }

    bool applied(const CarryStep& step)
    {
        // Both folder and move steps first have every parent under the new root checked and, where
        // missing, made.
        if (step.action == CarryStep::Action::MakeFolder || step.action == CarryStep::Action::Move)
            if (const DWORD error = readyTheWay(step.to); error != ERROR_SUCCESS) return fail(step.item, error);
        switch (step.action) {
        case CarryStep::Action::MakeFolder: {
            // An existing folder is accepted without being recorded, so an undo leaves it in
            // place.
            if (inspectEntry(appendPath(toRoot_, step.to)) == EntryKind::Folder) return true;
            if (const DWORD error = makeFolder(step.to); error != ERROR_SUCCESS) return fail(step.item, error);
            return true;
        }
        case CarryStep::Action::Move: {
            const CarriedItem item{step.item, step.to, step.own};
            // A refusal counts as a failure of this item, with ERROR_WRITE_FAULT, and nothing is
            // moved.
            if (beforeCarry_ && !beforeCarry_(item)) return fail(step.item, ERROR_WRITE_FAULT);
            const DWORD error =
                operations_.moveWithoutReplacing(appendPath(fromRoot_, step.item), appendPath(toRoot_, step.to));
            if (error != ERROR_SUCCESS) return fail(step.item, error);
            // Added only after a successful move, in step order; carryBack walks this list in
            // reverse.
            result_.carried.push_back(item);
            return true;
        }
        // These three actions only record the plan's decision and touch nothing on disk.
        case CarryStep::Action::RememberKeptBeside:
            result_.keptBeside.push_back({step.own, step.to});
            return true;
        case CarryStep::Action::SetAside:
            result_.setAside.push_back(step.item);
            return true;
        case CarryStep::Action::LeaveLink:
            result_.links.push_back(appendPath(fromRoot_, step.item));
            return true;
        }
        // Reached only for a value outside the listed actions, which counts as success.
        return true;
    }
};

// Modules are set aside only for a bundle tree. Each entry in the new folder becomes a taken name,
// flagged when it is a folder, and the names remembered as kept beside package files come from the
// record.
CarryFacts carryFacts(const std::wstring& from, const std::wstring& to, const TreeOwnership& ours)
{
    CarryFacts facts;
    facts.setsModulesAside = ours.tree() == PackageTree::Bundle;
    const FolderSurvey old = surveyFolder(from, SurveyMode::WalkOn);
    // A listing error counts for the old folder only when the survey stopped at the root itself; a
    // stop deeper down is carried on the entry instead.
    if (old.stop && old.stop->unlistable && old.stop->path == from) facts.oldFolderListingError = old.stop->error;
    for (const SurveyedEntry& entry : old.entries) facts.old.push_back(oldItem(from, entry, ours));
    for (const SurveyedEntry& entry : surveyFolder(to, SurveyMode::WalkOn).entries) {
        TakenName taken{relativeToSurveyed(to, entry.path), entry.kind == EntryKind::Folder};
        if (entry.unlistable) taken.listingError = entry.error;
        facts.taken.push_back(std::move(taken));
    }
    for (const NameToGiveBack& kept : ours.keptBeside()) facts.remembered.push_back({kept.own, kept.present});
    return facts;
}

} // namespace

CarryPlan planCarryOf(const std::wstring& from, const std::wstring& to, const TreeOwnership& ours)
{
    return planCarry(carryFacts(from, to, ours));
}

// A NoFreeName problem becomes ERROR_FILE_EXISTS; any other problem passes on its own error as a
// Win32 code.
CarryFailure failureOf(const std::wstring& from, const CarryProblem& problem)
{
    return {appendPath(from, problem.item),
            problem.why == CarryProblem::Why::NoFreeName ? ERROR_FILE_EXISTS : static_cast<DWORD>(problem.error)};
}

CarryResult applyCarry(const CarryPlan& plan, const std::wstring& from, const std::wstring& to,
                       FileOperations& operations, bool stopAtFailure, const BeforeCarry& beforeCarry)
{
    return CarryApplier(from, to, operations, stopAtFailure, beforeCarry).apply(plan);
}

CarryResult carryUserItems(const std::wstring& from, const std::wstring& to, const TreeOwnership& ours,
                           FileOperations& operations, bool stopAtFailure, const BeforeCarry& beforeCarry)
{
    return applyCarry(planCarryOf(from, to, ours), from, to, operations, stopAtFailure, beforeCarry);
}

// Items move back newest first, and folders go in reverse order of making, so "a/b" is tried
// before "a". The outcome of each folder removal is not checked. Anything thrown ends the undo and
// returns what was collected so far, which keeps the function noexcept.
std::vector<NotPutBack> carryBack(const std::wstring& from, const std::wstring& to, const CarryResult& result,
                                  FileOperations& operations) noexcept
{
    std::vector<NotPutBack> left;
    try {
        for (auto item = result.carried.rbegin(); item != result.carried.rend(); ++item) {
            const std::wstring stays = appendPath(to, item->to);
            const std::wstring belongs = appendPath(from, item->from);
            const DWORD error = operations.moveWithoutReplacing(stays, belongs);
            // A failed move is listed with both of its paths, and the loop goes on with the other
            // items.
            if (error != ERROR_SUCCESS) left.push_back({belongs, stays, error});
        }
        for (auto folder = result.createdFolders.rbegin(); folder != result.createdFolders.rend(); ++folder)
            operations.removeEmptyFolder(appendPath(to, *folder));
    } catch (...) {
    }
    return left;
}

} // namespace elvara
