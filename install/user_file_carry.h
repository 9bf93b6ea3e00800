#pragma once
// The user's own files and folders in an install folder keep their place when the
// installer puts a new folder there: both folders are surveyed, the carry is planned
// from the survey (see install_plan.h), and the plan's steps are carried out, each
// checked where it acts.
#include "install/install_plan.h"
#include "install/filesystem_ops.h"
#include "install/folder_tree.h"
#include "install/ownership.h"

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace elvara {

struct CarriedItem {
    std::wstring from; // relative to the old folder
    std::wstring to;   // relative to the new folder; differs from `own` when the name was taken
    std::wstring own;  // the item's own name, relative to the new folder: `from`, or the one an earlier run remembered
};

struct CarryFailure {
    std::wstring path; // full path of the item that could not move
    DWORD error = ERROR_SUCCESS;
};

struct CarryResult {
    std::vector<CarriedItem> carried;
    std::vector<std::wstring> createdFolders; // relative to the new folder, in the order made
    std::vector<std::wstring> links;          // full paths of links where the package puts its own files: never moved
    std::vector<std::wstring> setAside;       // the user's plug-in modules, relative to the old folder: left where they were
    std::vector<NameToGiveBack> keptBeside;   // relative to the new folder: items under a derived name, for the record
    std::optional<CarryFailure> failure;      // the first item that could not move
};

// Told of each move before it is made; false stops that move (as a failure).
using BeforeCarry = std::function<bool(const CarriedItem&)>;

// What the carry from `from` into `to` will do, from a survey of both folders now.
CarryPlan planCarryOf(const std::wstring& from, const std::wstring& to, const TreeOwnership& ours);

// The failure that a plan's problem makes: the item's full path and a Win32 code.
CarryFailure failureOf(const std::wstring& from, const CarryProblem& problem);

// Carries a plan out, each step checked on the disk where it acts. With stopAtFailure
// nothing moves when the plan has a problem, and the carry ends at the first item that
// cannot move; otherwise it moves what it can.
CarryResult applyCarry(const CarryPlan& plan, const std::wstring& from, const std::wstring& to,
                       FileOperations& operations, bool stopAtFailure, const BeforeCarry& beforeCarry = {});

// Moves what `ours` does not claim from `from` into `to`. A link is moved itself, never
// followed, unless it stands where the package puts a file or folder. An item that the
// record remembers as kept beside a package file gets its own name back where the new
// folder leaves it free. A plug-in module that is not ours stays where it is (see
// isPluginModuleName). planCarryOf, then applyCarry.
CarryResult carryUserItems(const std::wstring& from, const std::wstring& to, const TreeOwnership& ours,
                           FileOperations& operations, bool stopAtFailure, const BeforeCarry& beforeCarry = {});

// A carried item that could not be moved back: full paths.
struct NotPutBack {
    std::wstring belongs; // its own place
    std::wstring stays;   // where it is now
    DWORD error = ERROR_SUCCESS;
};

// Undoes a carry: every carried item back to its place in `from`, then the folders
// that the carry made in `to`, once empty. What cannot move stays, and is returned.
std::vector<NotPutBack> carryBack(const std::wstring& from, const std::wstring& to, const CarryResult& result,
                                  FileOperations& operations) noexcept;

} // namespace elvara
