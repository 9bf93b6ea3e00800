/*
 * Builds, once, the record of the package this uninstaller shipped with, and returns that same
 * record on every call. The product version comes first. Next come the name, size and SHA-256 of
 * each entry in the included table. Last comes the running executable's own file, hashed from its
 * bytes and named as the package's uninstaller.
 */
#include "built_in_package.h"

#include "base/executable_path.h"
#include "base/product.h"
#include "base/unique_handle.h"
#include "package/crypto.h"
#include "package/package_format.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace elvara {

namespace {

struct BuiltInFile {
    const char* name;
    std::uint64_t size;
    const char* sha256; // 64 lower-case hex digits
};
#include "package_files.inc"

// This program's own bytes: the package's Uninstall.exe is this very file.
std::optional<RecordedFile> ownFile()
{
    const UniqueFile self(CreateFileW(executablePath().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    // The 64 MiB ceiling (67,108,864 bytes) also keeps the size within the DWORD that ReadFile
    // takes.
    if (!self || !GetFileSizeEx(self.get(), &size) || size.QuadPart <= 0 || size.QuadPart > (64 << 20))
        return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size.QuadPart));
    DWORD read = 0;
    if (!ReadFile(self.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) || read != bytes.size())
        return std::nullopt;
    RecordedFile file{std::string(package_format::uninstallerName), bytes.size(), {}};
    const std::vector<std::uint8_t> digest = sha256Digest({bytes.data(), bytes.size()});
    // Copies no more bytes than the record's digest array holds.
    std::copy_n(digest.begin(), std::min(digest.size(), file.sha256.size()), file.sha256.begin());
    return file;
}

} // namespace

const InstallRecord& builtInPackage()
{
    // A function-local static is initialized once, even under concurrent first calls.
    static const InstallRecord package = [] {
        InstallRecord record{std::string(product::version), {}};
        for (const BuiltInFile& file : builtInFiles)
            record.files.push_back({file.name, file.size, parseSha256Hex(file.sha256).value_or(std::array<std::uint8_t, 32>{})});
        // If reading or hashing its own file throws, the record keeps the table's files and lacks
        // only the uninstaller's entry.
        try {
            if (std::optional<RecordedFile> self = ownFile()) record.files.push_back(std::move(*self));
        } catch (...) {
            // Unknown bytes: an installed uninstaller without a record then stays as the user's.
        }
        return record;
    }();
    return package;
}

} // namespace elvara
