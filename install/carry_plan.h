#pragma once
// Where each of the user's items goes when the installer puts a new folder in place of
// an old one, decided from a survey of both folders without touching the disk: a plain
// value, free of platform calls, so that its decisions can be checked on their own.
// Everything that the old folder's ownership does not claim keeps its relative path in
// the new folder; where the new folder already holds that name (a package file that a
// new version starts to ship), the item is kept beside it under a derived name, and
// nothing is ever replaced. Applying the plan (see user_file_carry.h) makes each move
// and checks it where it acts.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace elvara {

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
