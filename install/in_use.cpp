/*
 * Reads Win32 errors as another program's hold, and probes entries by opening them. moduleUse
 * first opens the path with full sharing to learn its kind and attributes, then tries an exclusive
 * open whose refusal means a holder or a mapped image. The first handle stays open through the
 * probe, so a read-only attribute lifted on it can be put back afterwards.
 */
#include "install/in_use.h"

#include "base/file_identity.h"
#include "base/path_text.h"
#include "base/unique_handle.h"
#include "install/entry_inspection.h"

namespace elvara {

bool meansInUse(DWORD openError) noexcept
{
    return openError == ERROR_SHARING_VIOLATION || openError == ERROR_LOCK_VIOLATION;
}

bool meansHeldByAnotherProgram(DWORD moveError) noexcept
{
    return meansInUse(moveError) || moveError == ERROR_ACCESS_DENIED;
}

bool isFolderHeldByAnotherProgram(const std::wstring& folder) noexcept
{
    const OpenedEntry entry = openEntry(folder, DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, shareAll);
    // Only an unreadable open with a sharing or lock violation counts as held. An absent folder,
    // or any other error, answers false.
    return entry.kind == EntryKind::Unreadable && meansInUse(entry.error);
}

namespace {

ModuleUse exclusiveOpen(const std::wstring& path, DWORD access) noexcept
{
    try {
        UniqueFile exclusive(CreateFileW(extendedLengthPath(path).c_str(), access, 0, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (exclusive) return ModuleUse::Free;
        // With share mode 0, any existing handle makes this open fail. An absent path is told
        // apart, and every other error, access denied included, counts as in use.
        return meansAbsent(GetLastError()) ? ModuleUse::Absent : ModuleUse::InUse;
    } catch (...) {
        // A thrown exception, for instance while building the extended-length path, is reported as
        // in use rather than free.
        return ModuleUse::InUse;
    }
}

} // namespace

ModuleUse moduleUse(const std::wstring& path) noexcept
{
    const OpenedEntry entry = openEntry(path, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE, shareAll);
    if (entry.kind == EntryKind::Absent) return ModuleUse::Absent;
    // A read-only file refuses every open for writing, loaded or not.
    FILE_BASIC_INFO original{};
    bool lifted = false;
    if (entry.kind == EntryKind::File && (entry.attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        if (GetFileInformationByHandleEx(entry.handle.get(), FileBasicInfo, &original, sizeof(original))) {
            FILE_BASIC_INFO writable = original;
            writable.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
            // In FILE_BASIC_INFO, an attribute value of zero means leave the attributes unchanged.
            // So a file whose only attribute was read-only gets NORMAL instead.
            if (writable.FileAttributes == 0) writable.FileAttributes = FILE_ATTRIBUTE_NORMAL;
            lifted = SetFileInformationByHandle(entry.handle.get(), FileBasicInfo, &writable, sizeof(writable)) != FALSE;
        }
        if (!lifted) return exclusiveOpen(path, GENERIC_READ | DELETE);
    }
    // Asking for the right to write data: refused while the image is mapped by a loader.
    const ModuleUse use = exclusiveOpen(path, GENERIC_READ | GENERIC_WRITE | DELETE);
    // Restores the original attributes through the still-open first handle. The result of this
    // call is not checked.
    if (lifted) SetFileInformationByHandle(entry.handle.get(), FileBasicInfo, &original, sizeof(original));
    return use;
}

} // namespace elvara
