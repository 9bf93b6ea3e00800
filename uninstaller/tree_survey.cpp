#include "tree_survey.h"

#include "base/file_identity.h"
#include "base/path_text.h"
#include "base/unique_handle.h"
#include "install/entry_inspection.h"
#include "install/filesystem_ops.h"
#include "install/folder_survey.h"
#include "install/folder_tree.h"
#include "install/in_use.h"
#include "install/ownership.h"
#include "install/path_safety.h"
#include "install/verified_removal.h"
#include "package/package_format.h"
#include "package/text.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace elvara {

namespace {

std::wstring linkText(const std::wstring& path)
{
    return L"Nothing was removed: " + path +
           L" is a link to another place, and the uninstaller deletes nothing through a link. Remove the link, then "
           L"run the uninstaller again.";
}

std::wstring foreignText(const std::wstring& folder)
{
    return L"Nothing was removed: the folder " + folder +
           L" was not created by the ElvaraSound setup program (its marker file is missing or altered). If you no "
           L"longer need the files in it, delete the folder yourself, then run the uninstaller again.";
}

std::wstring inUseText(const std::wstring& path)
{
    return L"Nothing was removed: " + path +
           L" is in use by another program. Close that program, then run the uninstaller again.";
}

std::wstring unreadableText(const std::wstring& path, DWORD error)
{
    return L"Nothing was removed: " + path + L" cannot be examined (" +
           utf8ToWide(systemErrorDescription(error)) + L"). Run the uninstaller again once it can be read.";
}

constexpr wchar_t pluginInUseText[] =
    L"Close FL Studio and other DAWs before removing the plugin. Nothing was removed; run the uninstaller again once "
    L"they are closed.";

// An entry that could not be opened to be examined.
std::wstring unexaminableText(const std::wstring& path, DWORD error)
{
    return meansInUse(error) ? inUseText(path) : unreadableText(path, error);
}

// Package paths by their keys relative to the install folder, each with its spelling:
// each path is read once per survey, not once for every entry it is compared with.
struct PackageKeys {
    std::map<std::wstring, std::wstring> files;           // key: relative path as the layout spells it
    std::map<std::wstring, std::wstring> foldersOnTheWay; // between the install folder and each package file
};

PackageKeys packageKeysOf(const TreeLayout& layout)
{
    PackageKeys keys;
    for (const std::wstring& file : layout.packageFiles) {
        const std::wstring relative = relativeToSurveyed(layout.folder.shown(), file);
        for (std::wstring folder = parentPath(relative); !folder.empty(); folder = parentPath(folder))
            keys.foldersOnTheWay.emplace(relativePathKey(folder), folder);
        keys.files.emplace(relativePathKey(relative), relative);
    }
    return keys;
}

// Only the entry at the package's own spelling is the one whose bytes were checked (Setup
// wrote each name so): where the disk tells letter case apart, one beside it in other
// letter case is the user's, and a name the user changed the case of stays theirs too.
bool answersTo(const std::map<std::wstring, std::wstring>& spellings, const std::wstring& key,
               const std::wstring& relative)
{
    const auto spelling = spellings.find(key);
    return spelling != spellings.end() && spelling->second == relative;
}

std::optional<std::wstring> refusalForModule(const std::wstring& path, bool isPlugin)
{
    if (moduleUse(path) != ModuleUse::InUse) return std::nullopt;
    return isPlugin ? std::wstring(pluginInUseText) : inUseText(path);
}

} // namespace

bool isOneOf(const std::wstring& path, const std::vector<std::wstring>& paths) noexcept
{
    return std::any_of(paths.begin(), paths.end(), [&](const std::wstring& p) { return sameLocation(p, path); });
}

// The folder's record names its files of ours (whichever version wrote it), and a
// recorded file whose bytes changed since is the user's; without a valid record, the
// files of the running package, by name and bytes.
TreeLayout treeLayoutOf(const std::wstring& given, PackageTree tree, const InstallRecord& runningPackage)
{
    TreeLayout layout;
    layout.folder = CheckedPath::of(given);
    const std::wstring& folder = layout.folder.shown();
    const TreeOwnership ours = TreeOwnership::installedIn(folder, tree, runningPackage);
    layout.marker = markerPath(folder, tree);
    layout.record = installRecordPath(folder, tree);
    for (const std::wstring& relative : ours.listedFiles()) {
        const std::wstring path = appendPath(folder, relative);
        // A link stays the survey's to refuse.
        if (inspectEntry(path) != EntryKind::File || ours.isOurs(relative)) layout.packageFiles.push_back(path);
    }
    // The marker is read whatever it holds: an altered one makes the folder foreign. A
    // record that does not parse is a file of the user's, as any other.
    if (!isOneOf(layout.marker, layout.packageFiles)) layout.packageFiles.push_back(layout.marker);
    const std::wstring executable = packageFilePath(
        folder, tree == PackageTree::Bundle ? package_format::pluginModuleName : package_format::uninstallerName);
    layout.executables.push_back(executable);
    if (tree == PackageTree::Bundle) layout.pluginModule = executable;
    return layout;
}

bool isProofOf(const TreeLayout& layout, const std::wstring& path) noexcept
{
    return sameLocation(path, layout.marker) || sameLocation(path, layout.record);
}

TreeSurvey surveyTree(const TreeLayout& layout)
{
    TreeSurvey survey;
    const std::wstring& folder = layout.folder.shown();
    if (const std::optional<std::wstring> link = firstLinkOnTheWay(layout.folder)) {
        survey.refusal = linkText(*link);
        return survey;
    }
    OpenedEntry root = openEntry(layout.folder.forSystem(), FILE_READ_ATTRIBUTES | SYNCHRONIZE, shareAll);
    root.handle.reset(); // the folder is judged, not held
    if (root.kind == EntryKind::Absent) return survey;
    survey.present = true;
    if (root.kind == EntryKind::File) {
        survey.refusal = foreignText(folder);
        return survey;
    }
    if (root.kind == EntryKind::Unreadable) {
        survey.refusal = unexaminableText(folder, root.error);
        return survey;
    }
    if (root.kind != EntryKind::Folder) {
        survey.refusal = linkText(folder);
        return survey;
    }
    // A folder that cannot be listed, at its first search or part way through, is never
    // taken for empty; an entry that cannot be examined stops the survey.
    const FolderSurvey found = surveyFolder(folder);
    if (found.stop) {
        survey.refusal = found.stop->unlistable ? unreadableText(found.stop->path, found.stop->error)
                                                : unexaminableText(found.stop->path, found.stop->error);
        return survey;
    }

    const PackageKeys package = packageKeysOf(layout);
    const std::wstring markerKey = relativePathKey(relativeToSurveyed(folder, layout.marker));
    bool markerFound = false;
    // Nothing but real folders: nobody's.
    survey.holdsNoFiles = std::all_of(found.entries.begin(), found.entries.end(),
                                      [](const SurveyedEntry& entry) { return entry.kind == EntryKind::Folder; });
    for (const SurveyedEntry& entry : found.entries) {
        const std::wstring relative = relativeToSurveyed(folder, entry.path);
        const std::wstring key = relativePathKey(relative);
        // Absent: listed but not openable, a link that leads nowhere.
        const bool isLink = entry.kind == EntryKind::Link || entry.kind == EntryKind::Absent;
        const bool isFolder = entry.kind == EntryKind::Folder;
        const bool named = answersTo(package.files, key, relative);
        const bool onTheWay = answersTo(package.foldersOnTheWay, key, relative);
        // A user's link elsewhere is the user's item like any file; one that answers to a
        // name where the package puts a file or a folder could lead the removal out of the
        // installation.
        if (isLink && (package.files.contains(key) || package.foldersOnTheWay.contains(key))) {
            survey.refusal = linkText(entry.path);
            return survey;
        }
        if (isLink)
            survey.userFiles.push_back(entry.path);
        else if (isFolder && (survey.holdsNoFiles || onTheWay))
            survey.packageFolders.push_back(entry.path);
        else if (!isFolder && named) {
            survey.packageFiles.push_back(entry.path);
            markerFound = markerFound || key == markerKey;
        }
        else
            survey.userFiles.push_back(entry.path);
    }
    std::stable_sort(survey.packageFolders.begin(), survey.packageFolders.end(),
                     [](const std::wstring& a, const std::wstring& b) { return a.size() > b.size(); });
    survey.packageFolders.push_back(folder);

    const MarkerState marker =
        markerFound ? readMarker(layout.marker) : MarkerState{MarkerCheck::Absent};
    survey.markerIsExact = marker.check == MarkerCheck::Exact;
    if (marker.check == MarkerCheck::InUse)
        survey.refusal = inUseText(layout.marker);
    else if (marker.check == MarkerCheck::Unreadable)
        survey.refusal = unreadableText(layout.marker, marker.error);
    else if (!survey.markerIsExact && !survey.packageFiles.empty())
        survey.refusal = foreignText(folder); // package names without the marker: not provably ours
    return survey;
}

std::optional<std::wstring> refusalForFilesInUse(const TreeLayout& layout, const TreeSurvey& survey,
                                                 const std::wstring& skipped)
{
    for (const std::wstring& file : survey.packageFiles) {
        if (!skipped.empty() && sameLocation(file, skipped)) continue;
        if (isOneOf(file, layout.executables)) continue; // probed below, after every other check
        // Deletion needs an open for delete access, which a holder without delete sharing refuses.
        UniqueFile probe(CreateFileW(extendedLengthPath(file).c_str(), DELETE | SYNCHRONIZE, shareAll, nullptr, OPEN_EXISTING,
                                     noLinkFollowing, nullptr));
        if (!probe) {
            const DWORD error = GetLastError();
            return meansInUse(error) ? inUseText(file) : unreadableText(file, error);
        }
    }
    for (const std::wstring& file : survey.packageFiles) {
        if (!skipped.empty() && sameLocation(file, skipped)) continue;
        if (!isOneOf(file, layout.executables)) continue;
        if (auto refusal = refusalForModule(file, sameLocation(file, layout.pluginModule))) return refusal;
    }
    return std::nullopt;
}

} // namespace elvara
