/*
 * Wraps the Win32 file calls the installer needs and passes every path through extendedLengthPath,
 * so long and unusual names are reachable. Failures become FilesystemFailure, carrying the error
 * code, the system's description and the paths. FileOperations forwards each transaction step
 * either to these calls or to the verified-removal functions. realFileOperations hands out one
 * shared instance.
 */
#include "install/filesystem_ops.h"

#include "base/path_text.h"
#include "base/unique_handle.h"
#include "package/text.h"

#include <system_error>

namespace elvara {

namespace {

std::string failureText(const char* operation, DWORD errorCode, const std::wstring& path1,
                        const std::wstring& path2)
{
    // A failed rename gives: rename: <description>: "a", "b". The second path appears only when it
    // is given.
    std::string text = std::string(operation) + ": " + systemErrorDescription(errorCode) + ": \"" +
                       wideToUtf8(path1) + "\"";
    if (!path2.empty()) text += ", \"" + wideToUtf8(path2) + "\"";
    return text;
}

// These codes make pathExists answer "not there" rather than raise: a missing file, folder, drive
// or network path, or a drive that is not ready.
bool meansNotFound(DWORD errorCode) noexcept
{
    switch (errorCode) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_NOT_READY:
        return true;
    default:
        return false;
    }
}

} // namespace

FilesystemFailure::FilesystemFailure(const char* operation, DWORD errorCode, const std::wstring& path1,
                                     const std::wstring& path2)
    : std::system_error(static_cast<int>(errorCode), std::system_category(), operation), operation_(operation),
      text_(failureText(operation, errorCode, path1, path2)), errorCode_(errorCode), path1_(path1), path2_(path2)
{
}

std::string systemErrorDescription(DWORD errorCode)
{
    LPWSTR buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and writes its pointer into buffer, and
    // UniqueLocalMemory frees it on every return path.
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, errorCode, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    UniqueLocalMemory owner(buffer);
    // On failure buffer stays null, so the view is empty and the "unknown error" fallback is used.
    std::wstring_view description(buffer, buffer ? length : 0);
    // System messages end in line breaks, which are trimmed.
    while (!description.empty() && (description.back() == L'\r' || description.back() == L'\n'))
        description.remove_suffix(1);
    std::string text = wideToUtf8(description);
    return text.empty() ? "unknown error" : text;
}

bool pathExists(const std::wstring& path)
{
    if (GetFileAttributesW(extendedLengthPath(path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    const DWORD errorCode = GetLastError();
    if (meansNotFound(errorCode)) return false;
    // Any other error, such as access denied, leaves existence unknown, so it is raised rather
    // than guessed.
    throw FilesystemFailure("exists", errorCode, path);
}

bool pathExistsQuietly(const std::wstring& path) noexcept
{
    try {
        // Any failure, an unknown answer included, reads as absent.
        return GetFileAttributesW(extendedLengthPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
    } catch (...) {
        return false;
    }
}

void createDirectories(const std::wstring& path)
{
    const LexedPath lexed = lexPath(path);
    // Starting from the root keeps a drive or share intact: for "C:\a\b" the loop checks "C:\a"
    // and then "C:\a\b".
    std::wstring accumulated = lexed.root;
    for (const std::wstring& component : lexed.components) {
        accumulated = appendPath(accumulated, component);
        const DWORD attributes = GetFileAttributesW(extendedLengthPath(accumulated).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            if (attributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            // A file standing in the way fails with ERROR_ALREADY_EXISTS, reported against the
            // whole path.
            throw FilesystemFailure("create_directories", ERROR_ALREADY_EXISTS, path);
        }
        if (!CreateDirectoryW(extendedLengthPath(accumulated).c_str(), nullptr)) {
            const DWORD errorCode = GetLastError();
            if (errorCode == ERROR_ALREADY_EXISTS) continue; // made by someone else meanwhile
            throw FilesystemFailure("create_directories", errorCode, path);
        }
    }
}

void renamePath(const std::wstring& from, const std::wstring& to)
{
    // REPLACE_EXISTING overwrites the target, and COPY_ALLOWED lets a move across volumes copy and
    // delete instead of failing.
    if (!MoveFileExW(extendedLengthPath(from).c_str(), extendedLengthPath(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED))
        throw FilesystemFailure("rename", GetLastError(), from, to);
}

void removeQuietly(const std::wstring& path) noexcept
{
    try {
        const std::wstring extended = extendedLengthPath(path);
        const DWORD attributes = GetFileAttributesW(extended.c_str());
        // A missing path, or one whose attributes cannot be read, is left alone.
        if (attributes == INVALID_FILE_ATTRIBUTES) return;
        // RemoveDirectoryW removes only an empty folder, so a folder with contents stays.
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            RemoveDirectoryW(extended.c_str());
        else
            DeleteFileW(extended.c_str());
    } catch (...) {
    }
}

bool FileOperations::write(HANDLE file, ByteView data, DWORD& written)
{
    return WriteFile(file, data.bytes, static_cast<DWORD>(data.length), &written, nullptr) != FALSE;
}

bool FileOperations::flush(HANDLE file) { return FlushFileBuffers(file) != FALSE; }

void FileOperations::rename(const std::wstring& from, const std::wstring& to) { renamePath(from, to); }

DWORD FileOperations::moveWithoutReplacing(const std::wstring& from, const std::wstring& to)
{
    // With flags 0, an existing target or a move across volumes fails. The error is returned
    // instead of raised.
    return MoveFileExW(extendedLengthPath(from).c_str(), extendedLengthPath(to).c_str(), 0) ? ERROR_SUCCESS : GetLastError();
}

RemovalResult FileOperations::removeFile(const std::wstring& path) { return removeFileVerified(path); }

RemovalResult FileOperations::removeFileIfUnchanged(const std::wstring& path, const RecordedFile& expected)
{
    // The qualified name is needed: unqualified, the call would resolve to this member itself.
    return elvara::removeFileIfUnchanged(path, expected);
}

RemovalResult FileOperations::removeEmptyFolder(const std::wstring& path) { return removeEmptyFolderVerified(path); }

FileOperations& realFileOperations() noexcept
{
    // A function-local static is built once, on first use and thread-safely, and every caller
    // shares it.
    static FileOperations real;
    return real;
}

} // namespace elvara
