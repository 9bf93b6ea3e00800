#pragma once
// What Setup's transaction will do, decided from what it found without touching the
// disk: plain values, free of platform calls, so that its decisions can be checked on
// their own. Applying a plan is a loop over its decisions, each checked again where it
// acts.
//
// Two decisions, made when their facts are known:
// - before anything is written, what becomes of each install folder; a refusal comes
//   before any change, so that refusing one folder never takes over the other;
// - once the new folder is staged, where each of the user's items in the old folder
//   goes (see user_file_carry.h): everything that the old folder's ownership does not
//   claim keeps its relative path in the new folder; where the new folder already holds
//   that name (a package file that a new version starts to ship), the item is kept
//   beside it under a derived name, and nothing is ever replaced. Recovery carries the
//   user's items back out of a working folder by the same plan.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace elvara {

// ---- the install folders
enum class FolderFound {
    Absent,
    Ours,         // its marker is exact: an installation to replace
    NobodysEmpty, // nothing but empty folders, and no marker: nobody's
    Foreign,      // anything else: never changed
};

struct InstallFacts {
    FolderFound bundle = FolderFound::Absent;
    FolderFound product = FolderFound::Absent;
};

enum class FolderAction {
    Create,        // the staged folder is moved into a place where nothing stands
    TakeOverEmpty, // the empty tree goes first, then as Create
    Replace,       // set aside, the user's items carried into the staged folder, then swapped
};

enum class InstallRefusal { ForeignBundle, ForeignProduct };

struct InstallPlan {
    std::optional<InstallRefusal> refusal; // the run changes nothing
    FolderAction bundle = FolderAction::Create;
    FolderAction product = FolderAction::Create;
    // A bundle that is replaced may have its module loaded by a host.
    bool pluginMustBeFree = false;

    bool operator==(const InstallPlan&) const = default;
};

InstallPlan planInstall(const InstallFacts& facts);

// ---- the user's items
enum class FoundKind {
    File,
    Folder,
    Link,       // a link, or an entry listed but not openable (a link that leads nowhere)
    Unexamined, // held without sharing, say: the move tells whether it can go
};

// One entry below the old folder, as the survey found it and the ownership rules judged it.
struct OldItem {
    std::wstring relative;
    FoundKind kind = FoundKind::File;
    bool ours = false;              // a file of ours: it stays for the old installation's own removal
    bool packageNamesIt = false;    // the package puts a file at this path
    bool packageNamesBelow = false; // the package puts a file below this path
    bool linkApart = true;          // a link that the system renames apart from its target
    std::optional<std::uint32_t> listingError; // a folder that could not be listed (a Win32 code)
};

// A name that the new folder already holds.
struct TakenName {
    std::wstring relative;
    bool folder = false;
    std::optional<std::uint32_t> listingError; // a folder whose contents are unknown (a Win32 code)
};

// A user's item that an earlier run kept beside a package file of its own name.
struct RememberedName {
    std::wstring own;
    std::wstring present;
};

struct CarryFacts {
    bool setsModulesAside = false; // the bundle: hosts would load a second module beside the plug-in's own
    std::vector<OldItem> old;      // depth first, each folder before what it holds, each folder's in listing order
    std::optional<std::uint32_t> oldFolderListingError;
    std::vector<TakenName> taken;
    std::vector<RememberedName> remembered;
};

struct CarryStep {
    enum class Action {
        MakeFolder,         // `to`, made only when something goes into it, so an old folder never reappears empty
        Move,               // `item` to `to`; `own` is its own name
        RememberKeptBeside, // the item is kept as `to` beside what holds `own`: for the record
        SetAside,           // a plug-in module of the user's stays where it is
        LeaveLink,          // a link that stays where it is: the package puts its own files there, or it cannot move apart
    };
    Action action;
    std::wstring item; // relative to the old folder: the item the step is for
    std::wstring to;   // relative to the new folder
    std::wstring own;  // relative to the new folder

    bool operator==(const CarryStep&) const = default;
};

// An item that cannot be carried, found before anything moves.
struct CarryProblem {
    enum class Why { NoFreeName, Unlistable };
    std::wstring item; // relative to the old folder; empty for the old folder itself
    Why why = Why::NoFreeName;
    std::uint32_t error = 0; // behind Unlistable

    bool operator==(const CarryProblem&) const = default;
};

struct CarryPlan {
    std::vector<CarryStep> steps;        // in the order of the walk
    std::optional<CarryProblem> problem; // the first, in the order of the walk
};

CarryPlan planCarry(const CarryFacts& facts);

// A file that a plug-in host would load from the bundle: a second one beside the
// plug-in's own module must never be kept there.
bool isPluginModuleName(const std::wstring& name) noexcept;

// "CHANGES (yours).txt", then "CHANGES (yours 2).txt" and so on; the carry takes the
// first that the new folder leaves free.
std::wstring derivedUserName(const std::wstring& name, unsigned attempt);

} // namespace elvara
