/*
 * Opens an entry without following links and classifies it from its attribute tag, so a caller can
 * go on acting through the same handle. inspectEntry is the read-only use of openEntry.
 */
#include "install/entry_inspection.h"

#include "base/file_identity.h"
#include "base/path_text.h"

namespace elvara {

bool meansAbsent(DWORD error) noexcept
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME;
}

OpenedEntry openEntry(const std::wstring& path, DWORD access, DWORD share) noexcept
{
    OpenedEntry entry;
    std::wstring extended;
    try {
        // extendedLengthPath allocates and may throw. That failure is reported as
        // ERROR_OUTOFMEMORY so that the function keeps its noexcept promise.
        extended = extendedLengthPath(path);
    } catch (...) {
        entry.error = ERROR_OUTOFMEMORY;
        return entry;
    }
    entry.handle.reset(CreateFileW(extended.c_str(), access, share, nullptr, OPEN_EXISTING, noLinkFollowing, nullptr));
    if (!entry.handle) {
        entry.error = GetLastError();
        entry.kind = meansAbsent(entry.error) ? EntryKind::Absent : EntryKind::Unreadable;
        return entry;
    }
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(entry.handle.get(), FileAttributeTagInfo, &tag, sizeof(tag))) {
        entry.error = GetLastError();
        // The handle stays open here, but kind remains Unreadable, with the error recorded.
        return entry;
    }
    entry.attributes = tag.FileAttributes;
    // A reparse point counts as a link, and so does an entry that isEntryNamedBy does not accept
    // for the path it was opened by.
    if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || !isEntryNamedBy(entry.handle.get(), extended))
        entry.kind = EntryKind::Link;
    else
        entry.kind = (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::Folder : EntryKind::File;
    return entry;
}

EntryKind inspectEntry(const std::wstring& path) noexcept
{
    return openEntry(path, FILE_READ_ATTRIBUTES | SYNCHRONIZE, shareAll).kind;
}

} // namespace elvara
