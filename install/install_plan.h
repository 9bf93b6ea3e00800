#pragma once
// What Setup does with each install folder, decided from what stands there before
// anything is written: a plain value, free of platform calls. A refusal comes before
// any change, so that refusing one folder never takes over the other.
#include <optional>

namespace elvara {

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

} // namespace elvara
