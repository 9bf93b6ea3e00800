/*
 * Implements the three removals through one routine. It opens the entry, checks its kind and, when
 * asked, its bytes through that handle, clears a read-only attribute, and then marks the same
 * handle for deletion.
 */
#include "install/verified_removal.h"

#include "base/file_identity.h"
#include "base/path_text.h"
#include "base/unique_handle.h"
#include "install/entry_inspection.h"
#include "install/recorded_bytes.h"

#include <vector>

namespace elvara {

namespace {

// Sets the delete disposition on the open handle; the entry goes once the last handle to it
// closes.
bool markForDeletion(HANDLE handle) noexcept
{
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof(disposition)) != FALSE;
}

RemovalResult removeVerified(const std::wstring& path, EntryKind expected, const RecordedFile* expectedBytes) noexcept
{
    // Checking bytes: read access, and no writer may share the handle until it is closed.
    OpenedEntry entry = expectedBytes
                            ? openEntry(path, DELETE | FILE_READ_DATA | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE,
                                        FILE_SHARE_READ)
                            : openEntry(path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE, shareAll);
    // An absent entry is reported as such, and an entry that cannot be opened is Refused with its
    // error.
    if (entry.kind == EntryKind::Absent) return {RemovalOutcome::Absent};
    if (entry.kind == EntryKind::Unreadable) return {RemovalOutcome::Refused, entry.error};
    if (entry.kind != expected) return {RemovalOutcome::NotOurs};
    // The bytes are read while the handle shares only reading, so no writer can change them before
    // the deletion.
    if (expectedBytes && !holdsRecordedBytes(entry.handle.get(), *expectedBytes)) return {RemovalOutcome::NotOurs};
    // A read-only entry refuses the delete disposition, so the attribute is cleared first. A
    // failure here is not checked; markForDeletion then reports the error.
    if ((entry.attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        FILE_BASIC_INFO basic{};
        if (GetFileInformationByHandleEx(entry.handle.get(), FileBasicInfo, &basic, sizeof(basic))) {
            basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
            // Zero in FileAttributes means "leave unchanged", so NORMAL is written when read-only
            // was the only attribute.
            if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
            SetFileInformationByHandle(entry.handle.get(), FileBasicInfo, &basic, sizeof(basic));
        }
    }
    if (!markForDeletion(entry.handle.get())) return {RemovalOutcome::Refused, GetLastError()};
    return {RemovalOutcome::Removed};
}

} // namespace

RemovalResult removeFileVerified(const std::wstring& path) noexcept
{
    return removeVerified(path, EntryKind::File, nullptr);
}

RemovalResult removeFileIfUnchanged(const std::wstring& path, const RecordedFile& expected) noexcept
{
    return removeVerified(path, EntryKind::File, &expected);
}

RemovalResult removeEmptyFolderVerified(const std::wstring& path) noexcept
{
    return removeVerified(path, EntryKind::Folder, nullptr);
}

} // namespace elvara
