#pragma once
// Removes what the setup program installed, in two steps: a plan that checks
// everything and changes nothing, then the removal. Each install folder loses its
// package files first and its record and ownership marker last, and keeps both when
// it keeps a file that someone else put there. The uninstall entry goes, and the
// uninstaller itself is left to its copy, only when both folders are done.
#include "install/install_locations.h"
#include "install/install_record_format.h"
#include "install/install_scope.h"
#include "built_in_package.h"
#include "removal_plan.h"
#include "tree_survey.h"

#include <optional>
#include <string>
#include <vector>

namespace elvara {

// The survey of both install folders, and what the uninstaller will do about it.
struct UninstallPlan {
    InstallScope scope = InstallScope::Machine; // whose folders and entry
    TreeLayout bundleLayout, productLayout;
    TreeSurvey bundle, product;
    bool entryPresent = false;
    bool runsInstalledCopy = false; // this process is the product folder's Uninstall.exe
    std::optional<std::wstring> refusal; // when set, nothing may be changed
    RemovalPlan removal;                 // decided from the survey; empty under a refusal
    bool nothingToRemove() const noexcept { return removal.nothingToRemove(); }
};

// The caller holds the scope's install lock.
UninstallPlan planUninstall(const std::wstring& runningExecutable, InstallScope scope,
                            const InstallLocations& locations, const InstallRecord& runningPackage);

enum class UninstallOutcome { Removed, NothingToRemove, Incomplete };

struct UninstallReport {
    UninstallOutcome outcome = UninstallOutcome::NothingToRemove;
    std::vector<std::wstring> keptFiles; // the user's own files, left where they were
    std::vector<std::wstring> problems;  // what could not be removed, and why
    bool selfRemovalNeeded = false;      // the running Uninstall.exe, and the marker beside it, are left to the copy
    bool productFolderKept = false;      // with a user's file in it, the product folder, its record and marker stay
};

// Carries out a plan without refusal, step by step, each step verified where it acts. Incomplete leaves the uninstall entry and
// Uninstall.exe in place, so that running again finishes the job.
UninstallReport carryOutUninstall(const UninstallPlan& plan);

} // namespace elvara
