#pragma once
// The text of an installation record, free of any platform call: which package
// files one install folder received, with their sizes and SHA-256, and the version
// that put them there. One line each, "\n" only:
//   ElvaraSound installation record 1
//   version 1.3.3
//   file <size> <64 lower-case hex digits> <package entry name>
//   kept <package entry name> > <name of the user's item kept beside it>
//   end <number of file and kept lines>
// The last line proves that the record was written to its end. A "kept" line remembers
// a user's item that had to take a derived name because a package file held its own
// ("README.txt" > "README (yours).txt"), so that the name goes back once it is free.
#include "package/package_format.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace elvara {

struct RecordedFile {
    std::string name; // the package entry's name, tree prefix included
    std::uint64_t size = 0;
    std::array<std::uint8_t, 32> sha256{};
};

// Both names in the package's form, tree prefix included; '>' is no name's character.
struct KeptBesideName {
    std::string own;
    std::string present;
};

struct InstallRecord {
    std::string version;
    std::vector<RecordedFile> files;
    std::vector<KeptBesideName> keptBeside;
};

// Room for a line per entry of the largest package ("file", a size, a digest, a name)
// and as many "kept" lines.
inline constexpr std::size_t maximumKeptBesideNames = package_format::maximumEntryCount;
inline constexpr std::size_t maximumRecordSize =
    1024 + package_format::maximumEntryCount * (5 + 11 + 65 + package_format::maximumNameBytes + 1) +
    maximumKeptBesideNames * (5 + 2 * package_format::maximumNameBytes + 4);

// "kept" lines whose names a record could not hold are left out: the memory is a
// convenience, the record's validity is not.
std::string formatInstallRecord(const InstallRecord& record);

// 64 lower-case hex digits as the 32 bytes they spell; nothing for anything else.
std::optional<std::array<std::uint8_t, 32>> parseSha256Hex(std::string_view text);

// Only a complete, well-formed record parses: any doubt (cut short, altered, a name
// that no package could hold, a repeated name) gives nothing, never a partial list.
std::optional<InstallRecord> parseInstallRecord(std::string_view text);

} // namespace elvara
