#include "install/install_plan.h"

#include "base/path_text.h"

#include <algorithm>
#include <map>
#include <set>

namespace elvara {

namespace {

FolderAction actionFor(FolderFound found) noexcept
{
    switch (found) {
    case FolderFound::Ours: return FolderAction::Replace;
    case FolderFound::NobodysEmpty: return FolderAction::TakeOverEmpty;
    case FolderFound::Absent:
    case FolderFound::Foreign: break;
    }
    return FolderAction::Create;
}

constexpr unsigned maximumDerivedNames = 100;

using Action = CarryStep::Action;

class CarryPlanner {
public:
    explicit CarryPlanner(const CarryFacts& facts) : facts_(facts)
    {
        // A file system that tells letter case apart (Wine's, or a folder set so on
        // Windows) may hold two names that fold alike: each folder's items are found by
        // its exact path, and a name counts as a folder only when all that share it are.
        for (const OldItem& item : facts.old) {
            if (!(item.kind == FoundKind::File && item.ours)) usersNames_.insert(relativePathKey(item.relative));
            inFolder_[parentPath(item.relative)].push_back(&item);
        }
        for (const TakenName& name : facts.taken) {
            const Taken kind = name.folder ? Taken::Folder : Taken::NotAFolder;
            const auto [found, first] = taken_.emplace(relativePathKey(name.relative), kind);
            if (!first && kind == Taken::NotAFolder) found->second = kind;
            if (name.listingError) unlisted_.emplace(relativePathKey(name.relative), *name.listingError);
        }
        for (const RememberedName& kept : facts.remembered)
            if (relativePathKey(parentPath(kept.own)) == relativePathKey(parentPath(kept.present)))
                ownNames_[relativePathKey(kept.present)] = leafOf(kept.own);
    }

    CarryPlan plan() &&
    {
        if (facts_.oldFolderListingError)
            problem({L"", CarryProblem::Why::Unlistable, *facts_.oldFolderListingError});
        else
            walk(L"", L"");
        return std::move(plan_);
    }

private:
    enum class Taken { No, Folder, NotAFolder };

    const CarryFacts& facts_;
    CarryPlan plan_;
    std::set<std::wstring> usersNames_;                            // keys of what stands in the old folder, but files of ours
    std::map<std::wstring, std::vector<const OldItem*>> inFolder_; // by the folder's exact path, in listing order
    std::map<std::wstring, Taken> taken_;                          // what stands in the new folder, by key
    std::map<std::wstring, std::uint32_t> unlisted_;               // its folders that could not be listed, by key
    std::map<std::wstring, std::wstring> ownNames_;                // by the key of the present path: the own name

    void problem(CarryProblem found)
    {
        if (!plan_.problem) plan_.problem = std::move(found);
    }

    void add(Action action, const std::wstring& item, const std::wstring& to, const std::wstring& own = {})
    {
        plan_.steps.push_back({action, item, to, own});
    }

    Taken takenAt(const std::wstring& relative) const
    {
        const auto found = taken_.find(relativePathKey(relative));
        return found == taken_.end() ? Taken::No : found->second;
    }

    bool isFree(const std::wstring& relative) const { return takenAt(relative) == Taken::No; }

    const std::vector<const OldItem*>& itemsIn(const std::wstring& folder) const
    {
        static const std::vector<const OldItem*> none;
        const auto found = inFolder_.find(folder);
        return found == inFolder_.end() ? none : found->second;
    }

    // The item's own name: remembered when an earlier run kept it beside a package file.
    // Only while nothing of the user's stands at that name in the old folder too, so
    // that two of their items never swap names.
    std::wstring ownNameOf(const std::wstring& from, const std::wstring& name) const
    {
        const auto found = ownNames_.find(relativePathKey(from));
        if (found == ownNames_.end()) return name;
        if (usersNames_.contains(relativePathKey(appendPath(parentPath(from), found->second)))) return name;
        return found->second;
    }

    // A name in the new folder's `toFolder` that nothing holds yet: the item's own name,
    // else the name it had (a derived one an earlier run gave it), else the next derived one.
    std::optional<std::wstring> freeName(const std::wstring& toFolder, const std::wstring& name,
                                         const std::wstring& ownName) const
    {
        if (ownName != name && isFree(appendPath(toFolder, ownName))) return appendPath(toFolder, ownName);
        for (unsigned attempt = 0; attempt <= maximumDerivedNames; ++attempt) {
            const std::wstring candidate = appendPath(toFolder, attempt == 0 ? name : derivedUserName(ownName, attempt));
            if (isFree(candidate)) return candidate;
        }
        return std::nullopt;
    }

    void rememberKeptBeside(const std::wstring& item, const std::wstring& toFolder, const std::wstring& ownName,
                            const std::wstring& to)
    {
        const std::wstring own = appendPath(toFolder, ownName);
        if (relativePathKey(own) != relativePathKey(to)) add(Action::RememberKeptBeside, item, to, own);
    }

    void ensureFolder(const std::wstring& relative, const std::wstring& item)
    {
        std::wstring folder;
        for (const std::wstring& component : lexPath(relative).components) {
            folder = appendPath(folder, component);
            if (takenAt(folder) == Taken::Folder) continue;
            add(Action::MakeFolder, item, folder);
            taken_.emplace(relativePathKey(folder), Taken::Folder);
        }
    }

    // A folder of the new one whose contents are unknown: no name below it is known to be free.
    std::optional<std::uint32_t> unlistedOnTheWay(const std::wstring& folder) const
    {
        std::wstring above;
        for (const std::wstring& component : lexPath(folder).components) {
            above = appendPath(above, component);
            if (const auto found = unlisted_.find(relativePathKey(above)); found != unlisted_.end()) return found->second;
        }
        return std::nullopt;
    }

    void move(const OldItem& item, const std::wstring& toFolder)
    {
        const std::wstring name = leafOf(item.relative);
        if (const std::optional<std::uint32_t> error = unlistedOnTheWay(toFolder))
            return problem({item.relative, CarryProblem::Why::Unlistable, *error});
        ensureFolder(toFolder, item.relative);
        const std::wstring ownName = ownNameOf(item.relative, name);
        const std::optional<std::wstring> to = freeName(toFolder, name, ownName);
        if (!to) return problem({item.relative, CarryProblem::Why::NoFreeName});
        add(Action::Move, item.relative, *to, ownName == name ? item.relative : appendPath(toFolder, ownName));
        taken_[relativePathKey(*to)] = item.kind == FoundKind::Folder ? Taken::Folder : Taken::NotAFolder;
        rememberKeptBeside(item.relative, toFolder, ownName, *to);
    }

    void carryFile(const OldItem& item, const std::wstring& toFolder)
    {
        if (facts_.setsModulesAside && isPluginModuleName(leafOf(item.relative)))
            add(Action::SetAside, item.relative, {}); // hosts would load it beside the plug-in
        else
            move(item, toFolder);
    }

    // A folder that cannot be listed is not empty: its contents cannot be carried.
    bool listable(const OldItem& folder)
    {
        if (!folder.listingError) return true;
        problem({folder.relative, CarryProblem::Why::Unlistable, *folder.listingError});
        return false;
    }

    bool holdsALink(const OldItem& folder)
    {
        return std::any_of(itemsIn(folder.relative).begin(), itemsIn(folder.relative).end(), [&](const OldItem* item) {
            return item->kind == FoundKind::Link ||
                   (item->kind == FoundKind::Folder && listable(*item) && holdsALink(*item));
        });
    }

    // Files move one by one, so that one held open stops the carry on every platform
    // (Windows refuses to rename a folder that holds an open file; Wine does not).
    void folder(const OldItem& item, const std::wstring& toFolder)
    {
        if (const std::optional<std::uint32_t> error = unlistedOnTheWay(toFolder))
            return problem({item.relative, CarryProblem::Why::Unlistable, *error});
        const std::wstring name = leafOf(item.relative);
        const std::wstring ownName = ownNameOf(item.relative, name);
        std::wstring to = appendPath(toFolder, isFree(appendPath(toFolder, ownName)) ? ownName : name);
        const Taken existing = takenAt(to);
        if (existing == Taken::NotAFolder) {
            // A package file took the name: the folder goes beside it.
            const std::optional<std::wstring> free = freeName(toFolder, name, ownName);
            if (!free) return problem({item.relative, CarryProblem::Why::NoFreeName});
            to = *free;
        }
        if (!listable(item)) return;
        if (itemsIn(item.relative).empty() && !item.packageNamesBelow) {
            ensureFolder(to, item.relative); // a folder of the user's, empty
            rememberKeptBeside(item.relative, toFolder, ownName, to);
            return;
        }
        // A folder of the user's with a link in it moves whole: renaming the folder takes
        // the link along as it is, on every file system.
        if (!item.packageNamesBelow && existing == Taken::No && holdsALink(item)) return move(item, toFolder);
        rememberKeptBeside(item.relative, toFolder, ownName, to);
        walk(item.relative, to);
    }

    void walk(const std::wstring& fromFolder, const std::wstring& toFolder)
    {
        std::vector<const OldItem*> items = itemsIn(fromFolder);
        // Items whose own name is free go first, so that an item kept beside as
        // "(yours)" by an earlier update keeps that name and a newly kept one takes the next.
        std::stable_partition(items.begin(), items.end(), [&](const OldItem* item) {
            return isFree(appendPath(toFolder, leafOf(item->relative)));
        });
        for (const OldItem* item : items) {
            switch (item->kind) {
            case FoundKind::Link:
                // The link itself is renamed, never what it leads to: where the system
                // cannot rename it apart from its target, or where the package puts its
                // own files (for the path checks to refuse), it stays.
                if (item->packageNamesIt || item->packageNamesBelow || !item->linkApart)
                    add(Action::LeaveLink, item->relative, {});
                else
                    move(*item, toFolder);
                break;
            case FoundKind::File:
                if (!item->ours) carryFile(*item, toFolder);
                break;
            case FoundKind::Folder:
                folder(*item, toFolder);
                break;
            case FoundKind::Unexamined:
                carryFile(*item, toFolder);
                break;
            }
        }
    }
};

} // namespace

InstallPlan planInstall(const InstallFacts& facts)
{
    InstallPlan plan;
    if (facts.bundle == FolderFound::Foreign) {
        plan.refusal = InstallRefusal::ForeignBundle;
        return plan;
    }
    if (facts.product == FolderFound::Foreign) {
        plan.refusal = InstallRefusal::ForeignProduct;
        return plan;
    }
    plan.bundle = actionFor(facts.bundle);
    plan.product = actionFor(facts.product);
    plan.pluginMustBeFree = plan.bundle == FolderAction::Replace;
    return plan;
}

CarryPlan planCarry(const CarryFacts& facts) { return CarryPlanner(facts).plan(); }

bool isPluginModuleName(const std::wstring& name) noexcept
{
    constexpr std::wstring_view extension = L".vst3";
    if (name.size() <= extension.size()) return false;
    return std::equal(extension.begin(), extension.end(), name.end() - static_cast<std::ptrdiff_t>(extension.size()),
                      [](wchar_t a, wchar_t b) { return a == (b >= L'A' && b <= L'Z' ? b - L'A' + L'a' : b); });
}

std::wstring derivedUserName(const std::wstring& name, unsigned attempt)
{
    const std::wstring tag = attempt <= 1 ? L" (yours)" : L" (yours " + std::to_wstring(attempt) + L")";
    const std::size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos || dot == 0) return name + tag;
    return name.substr(0, dot) + tag + name.substr(dot);
}

} // namespace elvara
