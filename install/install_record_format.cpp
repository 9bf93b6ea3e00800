/*
 * Writes and reads the installation record as lines of text. After a header and a version line
 * come one "file" line per file (size, SHA-256 in lowercase hex, name) and optional "kept" lines
 * pairing an own name with a present name. A closing "end" line gives the count of those lines.
 * Formatting silently drops kept pairs that parsing would refuse. Parsing rejects the whole text
 * on any bad line, and uses the package format's name rules and uniqueness keys.
 */
#include "install/install_record_format.h"

#include "package/package_format.h"

#include <algorithm>
#include <set>

namespace elvara {

namespace {

constexpr std::string_view headerLine = "ElvaraSound installation record 1";
constexpr char hexDigits[] = "0123456789abcdef";

std::string hex(const std::array<std::uint8_t, 32>& bytes)
{
    std::string text;
    for (std::uint8_t byte : bytes) {
        // High nibble first, so 0x3A gives "3a" and the 32 bytes give the 64 characters that
        // parseSha256Hex requires.
        text += hexDigits[byte >> 4];
        text += hexDigits[byte & 0x0F];
    }
    return text;
}

std::optional<std::uint64_t> decimal(std::string_view text)
{
    // Nineteen digits stay below 10^19, under the uint64 maximum of about 1.8×10^19, so the
    // arithmetic below cannot overflow. A leading zero is refused so that each number has one
    // spelling; "0" alone passes.
    if (text.empty() || text.size() > 19 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

} // namespace

std::optional<std::array<std::uint8_t, 32>> parseSha256Hex(std::string_view text)
{
    if (text.size() != 64) return std::nullopt;
    std::array<std::uint8_t, 32> bytes{};
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only lowercase digits are in the table, so uppercase hex is refused.
        const char* at = std::find(hexDigits, hexDigits + 16, text[i]);
        if (at == hexDigits + 16) return std::nullopt;
        // Each pair of characters fills one byte: "3a" first stores 0x03, then shifts it up to
        // 0x3A.
        bytes[i / 2] = static_cast<std::uint8_t>(bytes[i / 2] << 4 | (at - hexDigits));
    }
    return bytes;
}

namespace {

bool isVersionText(std::string_view text)
{
    return !text.empty() && text.size() <= 64 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' ||
               c == '+';
    });
}

// Splits off the text up to the next space; the rest follows the space.
std::string_view word(std::string_view& rest)
{
    const std::size_t space = rest.find(' ');
    const std::string_view first = rest.substr(0, space);
    // With no space left, the whole remainder is the word and rest becomes empty. For example,
    // "file 12 ab" yields "file" and leaves "12 ab".
    rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    return first;
}

} // namespace

namespace {

bool isKeptBesideName(const KeptBesideName& kept)
{
    const auto fits = [](std::string_view name) {
        return !name.empty() && name.size() <= package_format::maximumNameBytes &&
               package_format::isAcceptableEntryName(name);
    };
    // The two names must also differ by uniqueness key, so a pair never maps a name onto itself.
    return fits(kept.own) && fits(kept.present) &&
           package_format::isBundleName(kept.own) == package_format::isBundleName(kept.present) &&
           package_format::uniquenessKey(kept.own) != package_format::uniquenessKey(kept.present);
}

} // namespace

std::string formatInstallRecord(const InstallRecord& record)
{
    std::string text = std::string(headerLine) + "\nversion " + record.version + "\n";
    std::size_t lines = 0;
    for (const RecordedFile& file : record.files) {
        text += "file " + std::to_string(file.size) + " " + hex(file.sha256) + " " + file.name + "\n";
        ++lines;
    }
    std::set<std::string> present;
    for (const KeptBesideName& kept : record.keptBeside) {
        // Lines minus the file count is the number of kept lines written so far, which caps them
        // at the limit. Invalid pairs and repeated present names are skipped, keeping the output
        // parseable.
        if (lines - record.files.size() == maximumKeptBesideNames || !isKeptBesideName(kept) ||
            !present.insert(package_format::uniquenessKey(kept.present)).second)
            continue;
        text += "kept " + kept.own + " > " + kept.present + "\n";
        ++lines;
    }
    text += "end " + std::to_string(lines) + "\n";
    return text;
}

std::optional<InstallRecord> parseInstallRecord(std::string_view text)
{
    // The text must end in a newline, so every find below succeeds and no empty trailing line
    // appears.
    if (text.size() > maximumRecordSize || !text.ends_with('\n')) return std::nullopt;
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (lines.size() < 3 || lines.front() != headerLine || !lines[1].starts_with("version ")) return std::nullopt;
    InstallRecord record;
    record.version = std::string(lines[1].substr(8));
    if (!isVersionText(record.version)) return std::nullopt;
    std::set<std::string> seen;
    std::set<std::string> keptPresent;
    for (std::size_t i = 2; i + 1 < lines.size(); ++i) {
        std::string_view rest = lines[i];
        const std::string_view kind = word(rest);
        if (kind == "kept") {
            // '>' is no name's character, so the first " > " parts the two names.
            const std::size_t arrow = rest.find(" > ");
            if (arrow == std::string_view::npos) return std::nullopt;
            KeptBesideName kept{std::string(rest.substr(0, arrow)), std::string(rest.substr(arrow + 3))};
            // Unlike formatting, an excess pair or a repeated present name rejects the whole
            // record.
            if (!isKeptBesideName(kept) || record.keptBeside.size() == maximumKeptBesideNames ||
                !keptPresent.insert(package_format::uniquenessKey(kept.present)).second)
                return std::nullopt;
            record.keptBeside.push_back(std::move(kept));
            continue;
        }
        if (kind != "file") return std::nullopt;
        const auto size = decimal(word(rest));
        const auto sha256 = parseSha256Hex(word(rest));
        // Whatever follows the hash, spaces included, is the name.
        const std::string_view name = rest;
        if (!size || *size > package_format::maximumDataSize || !sha256 || name.empty() ||
            name.size() > package_format::maximumNameBytes || !package_format::isAcceptableEntryName(name) ||
            !seen.insert(package_format::uniquenessKey(name)).second)
            return std::nullopt;
        record.files.push_back({std::string(name), *size, *sha256});
    }
    std::string_view last = lines.back();
    // The end count must equal the file and kept lines together. A record that is cut short or
    // padded fails here.
    if (word(last) != "end" || decimal(last) != record.files.size() + record.keptBeside.size()) return std::nullopt;
    return record;
}

} // namespace elvara
