/*
 * Schedules files for deletion at the next restart with MoveFileExW. A file still held by a
 * running program is first renamed through an already opened handle to a unique name in its
 * folder, and only that name is scheduled. If scheduling then fails, the file is moved back to its
 * own name.
 */
#include "restart_deletion.h"

#include "base/event_log.h"
#include "base/path_text.h"
#include "install/run_token.h"

#include <winternl.h>

#include <algorithm>
#include <cstdint>

namespace elvara {

UniqueFile openedForRenaming(const std::wstring& file) noexcept
{
    try {
        // DELETE access and full sharing let the rename go ahead while another program has the
        // file open; the reparse-point flag makes a link itself the object renamed, not its
        // target.
        return UniqueFile(CreateFileW(extendedLengthPath(file).c_str(), DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    } catch (...) {
        return {};
    }
}

bool deleteAtRestartUnderItsOwnName(const std::wstring& file) noexcept
{
    const UniqueFile opened = openedForRenaming(file);
    return opened && deleteAtRestartUnderItsOwnName(file, opened.get());
}

bool deleteAtRestartUnderItsOwnName(const std::wstring& file, HANDLE opened) noexcept
{
    try {
        const std::wstring unique = file + L"." + newRunToken() + L".deleted-at-restart";
        // Through the handle: the very file that was judged, wherever its folder went since.
        const std::wstring target = L"\\??\\" + extendedLengthPath(unique).substr(4);
        // The name length is given in bytes, so the buffer holds no terminator.
        std::vector<std::uint8_t> rename(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
        auto* info = reinterpret_cast<FILE_RENAME_INFO*>(rename.data());
        info->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
        std::copy(target.begin(), target.end(), info->FileName);
        IO_STATUS_BLOCK status{};
        constexpr int fileRenameInformation = 10;
        // A negative NTSTATUS means the rename failed.
        if (NtSetInformationFile(opened, &status, info, static_cast<ULONG>(rename.size()),
                                 static_cast<FILE_INFORMATION_CLASS>(fileRenameInformation)) < 0) {
            event_log::write(L"cannot rename " + file + L" for its deletion at the next restart");
            return false;
        }
        if (deleteAtRestart({unique})) {
            event_log::write(L"renamed " + file + L" to " + unique + L" for its deletion at the next restart");
            return true;
        }
        // Not scheduled (no right to): the file keeps its own name, which the message gives.
        MoveFileExW(extendedLengthPath(unique).c_str(), extendedLengthPath(file).c_str(), 0);
        event_log::write(L"cannot schedule " + file + L" for deletion at the next restart");
        return false;
    } catch (...) {
        return false;
    }
}

bool deleteAtRestart(const std::vector<std::wstring>& paths) noexcept
{
    bool scheduled = true;
    for (const std::wstring& path : paths)
        if (!MoveFileExW(extendedLengthPath(path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) scheduled = false;
    return scheduled;
}

} // namespace elvara
