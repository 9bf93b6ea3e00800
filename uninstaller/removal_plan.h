#pragma once
// What the uninstaller will do, decided from its survey without touching the disk: a
// plain value, free of platform calls, so that its decisions can be checked on their
// own. Applying it is a loop over its steps, each verified again where it acts.
#include <optional>
#include <string>
#include <vector>

namespace elvara {

enum class RemovalTree { Bundle, Product };

// A package file as the survey found it; the proof and the uninstaller go last.
enum class PackageFileRole { Other, Proof, Uninstaller };
struct FoundPackageFile {
    std::wstring path;
    PackageFileRole role = PackageFileRole::Other;
};

// A user's item that an update kept beside a package file of its own name: it takes
// that name back once the package file is gone.
struct NameToTakeBack {
    std::wstring present;
    std::wstring own;
};

// One install folder as the survey found it (full paths).
struct SurveyedTree {
    std::wstring folder;
    bool present = false;
    bool holdsNoFiles = false; // present, with nothing but empty folders in it: nobody's
    std::vector<FoundPackageFile> packageFiles;
    std::vector<std::wstring> packageFolders; // deepest first, the install folder last
    std::vector<std::wstring> userItems;      // files, folders and links that the package does not name
    std::vector<NameToTakeBack> namesToTakeBack;
};

struct RemovalFacts {
    SurveyedTree bundle, product;
    std::wstring uninstaller;       // the product folder's Uninstall.exe
    bool entryPresent = false;      // the uninstall entry
    bool runsInstalledCopy = false; // this process is that Uninstall.exe: its own file is left to its copy
};

struct RemovalStep {
    enum class Action {
        RemoveFile,           // path
        RemoveEmptiedFolders, // tree: the folders on the way to its package files, deepest first
        TakeNameBack,         // path to ownName, where ownName is free
        CheckNothingLeft,     // tree: looked at afresh, no package file but the last ones is left
        RemoveProofAndFolder, // tree: its record and marker, then its folders, when nothing else is left
        CheckFolderCanGo,     // tree: no other program holds the folder itself (a window open in it)
        RemoveUninstaller,    // path
        RemoveEntry,          // the entry in Installed apps
        LeaveToCopy,          // the running uninstaller's own file and the folder's proof
    };
    // Whether the step runs once an earlier step has failed. OnceTheUninstallerWent: the
    // entry must not outlive the file that it names, whatever else stayed after it.
    enum class Gate { Always, WhileAllWent, AfterThePreviousStep, OnceTheUninstallerWent };
    Action action;
    Gate gate = Gate::Always;
    RemovalTree tree = RemovalTree::Product;
    std::wstring path;
    std::wstring ownName;

    bool operator==(const RemovalStep&) const = default;
};

struct RemovalPlan {
    std::vector<RemovalStep> steps; // empty: nothing to remove
    // The user's items that stay, by the names they will have once the names are taken back.
    std::vector<std::wstring> kept;
    bool productFolderKept = false; // with a user's item in it, the product folder, its record and marker stay

    bool nothingToRemove() const noexcept { return steps.empty(); }
};

RemovalPlan planRemoval(const RemovalFacts& facts);

} // namespace elvara
