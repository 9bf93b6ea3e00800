/*
 * Lexes an install path once into its whole form and the folders leading to it, each paired with
 * an extended-length form, and refuses a path that is not absolute or holds a "." or ".."
 * component. lexedUpToDots builds the way one component at a time and stops at the first dot
 * component, and of turns that stop into a failure. firstLinkOnTheWay then reads each folder's
 * attributes from the disk, outermost first. The string form of ensureSafeInstallPath checks links
 * on the partial way before it refuses the dots.
 */
#include "install/path_safety.h"

#include "base/failure.h"
#include "base/path_text.h"

#include <windows.h>

namespace elvara {

namespace {

constexpr char notAbsoluteText[] = "Installation path is not absolute";
constexpr char unsafeText[] = "Unsafe installation path";
constexpr char linkText[] = "Installation folder contains a link. Choose a normal Windows installation.";

} // namespace

CheckedPath CheckedPath::lexedUpToDots(std::wstring_view path, bool& dotted)
{
    const LexedPath lexed = lexPath(path);
    failIf(!lexed.absolute, notAbsoluteText);
    CheckedPath checked;
    dotted = false;
    std::wstring accumulated = lexed.root;
    for (const std::wstring& component : lexed.components) {
        // The way keeps only the folders above the dot component and whole_ stays empty; for
        // example "C:\a\b\..\c" leaves a way of "C:\a" and "C:\a\b".
        if (component == L".." || component == L".") {
            dotted = true;
            return checked;
        }
        accumulated = appendPath(accumulated, component);
        checked.way_.push_back({accumulated, extendedLengthPath(accumulated)});
    }
    checked.whole_ = {std::wstring(path), extendedLengthPath(path)};
    // The last entry of the way is the path itself, so it takes the caller's own spelling, not the
    // rebuilt one, for the texts that name it.
    if (!checked.way_.empty()) checked.way_.back().shown = checked.whole_.shown; // as it was given
    return checked;
}

CheckedPath CheckedPath::of(std::wstring_view path)
{
    bool dotted = false;
    CheckedPath checked = lexedUpToDots(path, dotted);
    failIf(dotted, unsafeText);
    return checked;
}

std::optional<std::wstring> firstLinkOnTheWay(const CheckedPath& path)
{
    // The walk goes outermost first, so the reparse point it reports is the one that must go
    // before any below it can be seen.
    for (const CheckedPath::OnTheWay& entry : path.way()) {
        const DWORD attributes = GetFileAttributesW(entry.forSystem.c_str());
        // An entry that cannot be queried (usually: not there yet) cannot be a link.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            return entry.shown;
    }
    return std::nullopt;
}

void ensureSafeInstallPath(const CheckedPath& path) { failIf(firstLinkOnTheWay(path).has_value(), linkText); }

void ensureSafeInstallPath(const std::wstring& path)
{
    // A link before a "." or ".." is named as the link: that is what the user must remove first.
    bool dotted = false;
    const CheckedPath checked = CheckedPath::lexedUpToDots(path, dotted);
    ensureSafeInstallPath(checked);
    // A link on the partial way has already been reported by this point, so the dots are refused
    // only when no link was found.
    failIf(dotted, unsafeText);
}

} // namespace elvara
