/*
 * Splits Windows-style paths into a root and components without any system call, and builds the
 * other helpers on that split: joining, a case-folded comparison key, the leaf, the parent and the
 * extended-length form. lexPath is the core. rootNameLength picks out a drive, device or network
 * root name, the separators after it join the root, and each run of separators between names
 * counts as one. relativePathKey and leafOf read the components, and extendedLengthPath rebuilds a
 * path from them after resolving "." and "..".
 */
#include "base/path_text.h"

#include "base/letter_case.h"

namespace elvara {

namespace {

bool isDriveLetter(wchar_t c) noexcept { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// Length of the root name and whether it makes the path absolute on its own.
std::size_t rootNameLength(std::wstring_view path, bool& networkOrDevice) noexcept
{
    networkOrDevice = false;
    // A drive letter and colon such as "C:" is a two-character name. Whether it makes the path
    // absolute depends on a separator after it, which lexPath checks.
    if (path.size() >= 2 && isDriveLetter(path[0]) && path[1] == L':') return 2;
    const auto sep = [&](std::size_t i) { return i < path.size() && isPathSeparator(path[i]); };
    // Device prefixes, each only when a separator follows: \\?  \\.  \??
    if (sep(0) && sep(1) && path.size() > 2 && (path[2] == L'?' || path[2] == L'.') && sep(3)) {
        networkOrDevice = true;
        return 3;
    }
    if (sep(0) && path.size() > 2 && path[1] == L'?' && path[2] == L'?' && sep(3)) {
        networkOrDevice = true;
        return 3;
    }
    // Network root: two separators and a server name up to the next separator.
    if (sep(0) && sep(1) && path.size() > 2 && !sep(2)) {
        // For "\\server\share\x" the name ends at the separator before "share", so end is 8 and
        // "share" becomes the first component.
        std::size_t end = 2;
        while (end < path.size() && !isPathSeparator(path[end])) ++end;
        networkOrDevice = true;
        return end;
    }
    return 0;
}

} // namespace

bool isPathSeparator(wchar_t c) noexcept { return c == L'\\' || c == L'/'; }

LexedPath lexPath(std::wstring_view path)
{
    LexedPath lexed;
    bool networkOrDevice = false;
    std::size_t position = rootNameLength(path, networkOrDevice);
    // Only a drive root can be relative. For "C:x", nameEnd and position are both 2, so absolute
    // stays false; for "C:\x", position moves on to 3.
    const bool drive = position == 2 && !networkOrDevice;
    const std::size_t nameEnd = position;
    while (position < path.size() && isPathSeparator(path[position])) ++position;
    lexed.root.assign(path.substr(0, position));
    lexed.absolute = networkOrDevice || (drive && position > nameEnd);
    while (position < path.size()) {
        std::size_t end = position;
        while (end < path.size() && !isPathSeparator(path[end])) ++end;
        // Separator runs are skipped, so "a//b/" gives exactly "a" and "b" and never an empty
        // component.
        lexed.components.emplace_back(path.substr(position, end - position));
        position = end;
        while (position < path.size() && isPathSeparator(path[position])) ++position;
    }
    return lexed;
}

std::wstring appendPath(std::wstring_view folder, std::wstring_view relative)
{
    std::wstring joined(folder);
    // An empty folder gets no separator, so appendPath(L"", x) is x itself.
    if (!joined.empty() && !isPathSeparator(joined.back())) joined.push_back(L'\\');
    joined.append(relative);
    return joined;
}

std::wstring relativePathKey(std::wstring_view relative)
{
    std::wstring key;
    // Rebuilding from components drops leading, trailing and doubled separators, so "A/b\\" and
    // "a\B" share the key "a\b".
    for (const std::wstring& component : lexPath(relative).components) {
        if (!key.empty()) key += L'\\';
        for (wchar_t c : component) key += static_cast<wchar_t>(foldLetterCase(c)); // every folded letter is in the BMP
    }
    return key;
}

std::wstring leafOf(std::wstring_view path)
{
    const LexedPath lexed = lexPath(path);
    return lexed.components.empty() ? std::wstring() : lexed.components.back();
}

std::wstring parentPath(std::wstring_view path)
{
    // Three passes strip the trailing separators, then the last name, then the separators before
    // it. For "C:\a\b\" that leaves "C:\a", and for "C:\a" it leaves "C:".
    std::size_t end = path.size();
    while (end > 0 && isPathSeparator(path[end - 1])) --end;
    while (end > 0 && !isPathSeparator(path[end - 1])) --end;
    while (end > 0 && isPathSeparator(path[end - 1])) --end;
    return std::wstring(path.substr(0, end));
}

std::wstring extendedLengthPath(std::wstring_view path)
{
    const auto sep = [&](std::size_t i) { return i < path.size() && isPathSeparator(path[i]); };
    const bool prefixed = sep(0) && path.size() > 2 && (path[1] == L'?' || isPathSeparator(path[1])) &&
                          (path[2] == L'?' || path[2] == L'.') && sep(3);
    if (prefixed) return std::wstring(path);
    const LexedPath lexed = lexPath(path);
    if (!lexed.absolute) return std::wstring(path);
    std::wstring extended;
    std::size_t kept = 0; // components that ".." may not climb above: the share of a network path
    if (path.size() >= 2 && path[1] == L':') {
        // Only the drive letter and colon are kept from the root; the separators that followed it
        // are written again below.
        extended = L"\\\\?\\";
        extended += path.substr(0, 2);
    } else {
        // Any other absolute path here has a network root starting with two separators. Skipping
        // them leaves "server\", whose separators are trimmed, and kept = 1 protects the share,
        // the first component, from "..".
        extended = L"\\\\?\\UNC\\";
        extended.append(lexed.root.begin() + 2, lexed.root.end());
        while (!extended.empty() && isPathSeparator(extended.back())) extended.pop_back();
        kept = 1;
    }
    std::vector<std::wstring_view> names;
    for (const std::wstring& component : lexed.components) {
        if (component == L".") continue;
        if (component == L"..") {
            // A ".." that would climb above the drive or share is dropped, so "C:\..\a" gives
            // "\\?\C:\a".
            if (names.size() > kept) names.pop_back();
            continue;
        }
        names.push_back(component);
    }
    for (const std::wstring_view name : names) {
        extended += L'\\';
        extended += name;
    }
    // With no names left the root still ends in a separator: "C:\" gives "\\?\C:\".
    if (names.empty()) extended += L'\\';
    return extended;
}

} // namespace elvara
