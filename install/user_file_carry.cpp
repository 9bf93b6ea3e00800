#include "install/user_file_carry.h"

#include "base/file_identity.h"
#include "base/path_text.h"
#include "base/unique_handle.h"
#include "install/entry_inspection.h"
#include "install/verified_removal.h"

#include <algorithm>
#include <map>

namespace elvara {

namespace {

constexpr unsigned maximumDerivedNames = 100;

struct Carrier {
    const std::wstring& fromRoot;
    const std::wstring& toRoot;
    const TreeOwnership& ours;
    FileOperations& operations;
    bool stopAtFailure;
    const BeforeCarry& beforeCarry;
    CarryResult result;
    std::map<std::wstring, std::wstring> ownNames; // by the key of the present relative path: the own name

    void rememberOwnNames()
    {
        for (const NameToGiveBack& kept : ours.keptBeside()) {
            const auto [ownFolder, ownName] = splitLeaf(kept.own);
            const auto [presentFolder, presentName] = splitLeaf(kept.present);
            if (relativePathKey(ownFolder) == relativePathKey(presentFolder))
                ownNames[relativePathKey(kept.present)] = ownName;
        }
    }

    static std::pair<std::wstring, std::wstring> splitLeaf(const std::wstring& relative)
    {
        const std::size_t separator = relative.find_last_of(L"\\/");
        if (separator == std::wstring::npos) return {L"", relative};
        return {relative.substr(0, separator), relative.substr(separator + 1)};
    }

    // The item's own name: remembered when an earlier run kept it beside a package file.
    // Only while nothing of the user's stands at that name in the old folder too, so
    // that two of their items never swap names.
    std::wstring ownNameOf(const std::wstring& from, const std::wstring& name) const
    {
        const auto found = ownNames.find(relativePathKey(from));
        if (found == ownNames.end()) return name;
        const std::wstring own = appendPath(splitLeaf(from).first, found->second);
        if (inspectEntry(appendPath(fromRoot, own)) != EntryKind::Absent && !ours.isOurs(own)) return name;
        return found->second;
    }

    bool stopped() const { return stopAtFailure && result.failure.has_value(); }

    void fail(const std::wstring& path, DWORD error)
    {
        if (!result.failure) result.failure = CarryFailure{path, error};
    }

    bool isFree(const std::wstring& relative) const
    {
        return inspectEntry(appendPath(toRoot, relative)) == EntryKind::Absent;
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

    void rememberKeptBeside(const std::wstring& toFolder, const std::wstring& ownName, const std::wstring& to)
    {
        const std::wstring own = appendPath(toFolder, ownName);
        if (relativePathKey(own) != relativePathKey(to)) result.keptBeside.push_back({own, to});
    }

    // Made only when something moves into it, so an old version's folder does not
    // reappear empty in the new installation.
    bool ensureFolder(const std::wstring& relative, const std::wstring& source)
    {
        std::wstring folder;
        for (const std::wstring& component : lexPath(relative).components) {
            folder = appendPath(folder, component);
            if (inspectEntry(appendPath(toRoot, folder)) == EntryKind::Folder) continue;
            if (!CreateDirectoryW(extendedLengthPath(appendPath(toRoot, folder)).c_str(), nullptr)) {
                fail(source, GetLastError());
                return false;
            }
            result.createdFolders.push_back(folder);
        }
        return true;
    }

    void move(const std::wstring& from, const std::wstring& toFolder, const std::wstring& name)
    {
        const std::wstring source = appendPath(fromRoot, from);
        if (!ensureFolder(toFolder, source)) return;
        const std::wstring ownName = ownNameOf(from, name);
        const std::optional<std::wstring> to = freeName(toFolder, name, ownName);
        if (!to) return fail(source, ERROR_FILE_EXISTS);
        if (beforeCarry && !beforeCarry({from, *to})) return fail(source, ERROR_WRITE_FAULT);
        const DWORD error = operations.moveWithoutReplacing(source, appendPath(toRoot, *to));
        if (error != ERROR_SUCCESS) return fail(source, error);
        result.carried.push_back({from, *to, ownName == name ? from : appendPath(toFolder, ownName)});
        rememberKeptBeside(toFolder, ownName, *to);
    }

    void carryFile(const std::wstring& from, const std::wstring& toFolder, const std::wstring& name)
    {
        if (ours.tree() == PackageTree::Bundle && isPluginModuleName(name))
            result.setAside.push_back(from); // hosts would load it beside the plug-in
        else
            move(from, toFolder, name);
    }

    // Files move one by one, so that one held open stops the carry on every platform
    // (Windows refuses to rename a folder that holds an open file; Wine does not).
    void folder(const std::wstring& from, const std::wstring& toFolder, const std::wstring& name)
    {
        const std::wstring ownName = ownNameOf(from, name);
        std::wstring to = appendPath(toFolder, isFree(appendPath(toFolder, ownName)) ? ownName : name);
        const EntryKind existing = inspectEntry(appendPath(toRoot, to));
        if (existing != EntryKind::Folder && existing != EntryKind::Absent) {
            // A package file took the name: the folder goes beside it.
            const std::optional<std::wstring> free = freeName(toFolder, name, ownName);
            if (!free) return fail(appendPath(fromRoot, from), ERROR_FILE_EXISTS);
            to = *free;
        }
        const std::wstring source = appendPath(fromRoot, from);
        const std::optional<std::vector<std::wstring>> names = listed(source);
        if (!names) return;
        if (names->empty() && !ours.listsAnythingBelow(from)) {
            if (ensureFolder(to, source)) rememberKeptBeside(toFolder, ownName, to); // a folder of the user's, empty
            return;
        }
        // A folder of the user's with a link in it moves whole: renaming the folder takes
        // the link along as it is, on every file system.
        if (!ours.listsAnythingBelow(from) && existing == EntryKind::Absent && holdsALink(source)) {
            move(from, toFolder, name);
            return;
        }
        rememberKeptBeside(toFolder, ownName, to);
        walk(from, to);
    }

    bool holdsALink(const std::wstring& folder)
    {
        const std::optional<std::vector<std::wstring>> names = listed(folder);
        if (!names) return false;
        return std::any_of(names->begin(), names->end(), [&](const std::wstring& name) {
            const std::wstring path = appendPath(folder, name);
            const EntryKind kind = inspectEntry(path);
            return kind == EntryKind::Link || kind == EntryKind::Absent || (kind == EntryKind::Folder && holdsALink(path));
        });
    }

    // A folder that cannot be listed is not empty: its contents cannot be carried.
    std::optional<std::vector<std::wstring>> listed(const std::wstring& folder)
    {
        try {
            return folderEntryNames(folder);
        } catch (const FilesystemFailure& failure) {
            fail(folder, failure.errorCode());
            return std::nullopt;
        }
    }

    void walk(const std::wstring& fromFolder, const std::wstring& toFolder)
    {
        std::optional<std::vector<std::wstring>> names = listed(appendPath(fromRoot, fromFolder));
        if (!names) return;
        // Items whose own name is free go first, so that an item kept beside as
        // "(yours)" by an earlier update keeps that name and a newly kept one takes the next.
        std::stable_partition(names->begin(), names->end(), [&](const std::wstring& name) {
            return inspectEntry(appendPath(toRoot, appendPath(toFolder, name))) == EntryKind::Absent;
        });
        for (const std::wstring& name : *names) {
            if (stopped()) return;
            const std::wstring from = appendPath(fromFolder, name);
            const std::wstring source = appendPath(fromRoot, from);
            switch (inspectEntry(source)) {
            case EntryKind::Link:
            case EntryKind::Absent: // listed but not openable: a link that leads nowhere
                // The link itself is renamed, never what it leads to: where the system
                // cannot rename it apart from its target, or where the package puts its
                // own files (for the path checks to refuse), it stays.
                if (ours.lists(from) || ours.listsAnythingBelow(from) || !isLinkApartFromItsTarget(source))
                    result.links.push_back(source);
                else
                    move(from, toFolder, name);
                break;
            case EntryKind::File:
                if (ours.isOurs(from)) break;
                carryFile(from, toFolder, name);
                break;
            case EntryKind::Folder:
                folder(from, toFolder, name);
                break;
            case EntryKind::Unreadable: // held without sharing: the move tells whether it can go
                carryFile(from, toFolder, name);
                break;
            }
        }
    }
};

} // namespace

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

CarryResult carryUserItems(const std::wstring& from, const std::wstring& to, const TreeOwnership& ours,
                           FileOperations& operations, bool stopAtFailure, const BeforeCarry& beforeCarry)
{
    Carrier carrier{from, to, ours, operations, stopAtFailure, beforeCarry, {}, {}};
    carrier.rememberOwnNames();
    carrier.walk(L"", L"");
    return std::move(carrier.result);
}

std::vector<NotPutBack> carryBack(const std::wstring& from, const std::wstring& to, const CarryResult& result,
                                  FileOperations& operations) noexcept
{
    std::vector<NotPutBack> left;
    try {
        for (auto item = result.carried.rbegin(); item != result.carried.rend(); ++item) {
            const std::wstring stays = appendPath(to, item->to);
            const std::wstring belongs = appendPath(from, item->from);
            const DWORD error = operations.moveWithoutReplacing(stays, belongs);
            if (error != ERROR_SUCCESS) left.push_back({belongs, stays, error});
        }
        for (auto folder = result.createdFolders.rbegin(); folder != result.createdFolders.rend(); ++folder)
            operations.removeEmptyFolder(appendPath(to, *folder));
    } catch (...) {
    }
    return left;
}

} // namespace elvara
