/*
 * Validates package entry names and derives their UTF-16 length and a case-folded uniqueness key.
 * brokenNameRule checks byte length, UTF-8 validity, prefix, each code point, UTF-16 length, each
 * segment and then the reserved record names, in that order. It returns the first rule broken as
 * text, or an empty view. The private decoders assume UTF-8 already accepted by
 * firstInvalidUtf8Offset.
 */
#include "package/package_format.h"

#include "base/letter_case.h"

#include <algorithm>

namespace elvara::package_format {

namespace {

// ASCII only, so the case-insensitive compares here fold A to Z and nothing else.
char lowerAscii(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

// The code point that starts at `at` in text already known to be valid UTF-8 (an
// invalid byte stands for itself); moves `at` past it.
char32_t nextCodePoint(std::string_view text, std::size_t& at) noexcept
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    // A lead byte below 0xC2 or above 0xF4 reads as a single byte; e.g. 0xE2 gives a length of 3.
    const std::size_t length = lead < 0xC2 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 1;
    if (length == 1 || at + length > text.size()) return byte(at++);
    // 0x7F >> length keeps the lead's payload bits: for length 3 that is 0x0F, the low four bits.
    char32_t codePoint = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) codePoint = (codePoint << 6) | (byte(at + k) & 0x3F);
    at += length;
    return codePoint;
}

// For example, U+00E9 gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Covers the C0 controls, DEL and the C1 range.
bool isControl(char32_t c) noexcept { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool isForbiddenInNames(char32_t c) noexcept
{
    return c == '<' || c == '>' || c == ':' || c == '"' || c == '\\' || c == '|' || c == '?' || c == '*';
}

// Windows opens a device for these stems, with any extension and with spaces before it.
bool isReservedDeviceName(std::string_view segment) noexcept
{
    // The stem ends at the first full stop. For example, "com1 .txt" gives "com1 ", then "com1",
    // which is reserved.
    std::string_view stem = segment.substr(0, segment.find('.'));
    while (stem.ends_with(' ')) stem.remove_suffix(1);
    for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (equalsIgnoringCase(stem, device)) return true;
    if (stem.size() < 4 || !(equalsIgnoringCase(stem.substr(0, 3), "COM") || equalsIgnoringCase(stem.substr(0, 3), "LPT")))
        return false;
    const std::string_view number = stem.substr(3);
    return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\xC2\xB9" ||
           number == "\xC2\xB2" || number == "\xC2\xB3"; // superscript one, two, three
}

std::string_view brokenSegmentRule(std::string_view segment) noexcept
{
    // Checked first, so an empty segment never reaches the later tests.
    if (segment.empty()) return "no empty folder names (\"//\" or a trailing \"/\")";
    if (segment == "." || segment == "..") return "no \".\" or \"..\" segments";
    if (segment.ends_with('.') || segment.ends_with(' '))
        return "no file or folder name may end in a full stop or a space (Windows drops them)";
    if (isReservedDeviceName(segment))
        return "no device names (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1-9, LPT1-9), with or without an extension";
    return {};
}

} // namespace

bool isReservedName(std::string_view name) noexcept
{
    return equalsIgnoringCase(name, bundleRecordName) || equalsIgnoringCase(name, productRecordName) ||
           equalsIgnoringCase(name, bundleRunNoteName) || equalsIgnoringCase(name, productRunNoteName);
}

std::string_view brokenNameRule(std::string_view name) noexcept
{
    // Checked in bytes before any decoding; the UTF-16 count waits until the text is known to be
    // valid UTF-8.
    if (name.empty() || name.size() > maximumNameBytes) return "a name must be 1 to 239 UTF-16 units long";
    if (firstInvalidUtf8Offset(name) != std::string_view::npos) return "names must be UTF-8";
    // The prefix is compared with exact case.
    if (!name.starts_with(bundlePrefix) && !name.starts_with(productPrefix))
        return "names must begin with \"VST3/ElvaraSound.vst3/Contents/\" or \"Product/\"";
    for (std::size_t at = 0; at < name.size();) {
        const char32_t c = nextCodePoint(name, at);
        if (isControl(c)) return "no control characters";
        if (isForbiddenInNames(c)) return "none of < > : \" \\ | ? * (Windows cannot hold them)";
    }
    if (utf16Length(name) > maximumNameLength) return "a name must be 1 to 239 UTF-16 units long";
    // Because start may equal the size, a trailing slash yields a last empty segment. For example,
    // "Product/a/" gives "Product", "a", "" and is refused.
    for (std::size_t start = 0; start <= name.size();) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        const std::string_view rule = brokenSegmentRule(name.substr(start, end - start));
        if (!rule.empty()) return rule;
        start = end + 1;
    }
    // Checked last, ignoring ASCII case.
    if (isReservedName(name)) return "the name is reserved for the installer's own records";
    return {};
}

bool isAcceptableEntryName(std::string_view name) noexcept { return brokenNameRule(name).empty(); }

std::size_t utf16Length(std::string_view name) noexcept
{
    std::size_t units = 0;
    // A code point at or above 0x10000 needs a surrogate pair, so it counts as two units.
    for (std::size_t at = 0; at < name.size();) units += nextCodePoint(name, at) >= 0x10000 ? 2 : 1;
    return units;
}

std::string uniquenessKey(std::string_view name)
{
    std::string key;
    key.reserve(name.size());
    // Folds each code point and re-encodes it, so the key's byte length may differ from the
    // name's.
    for (std::size_t at = 0; at < name.size();) appendUtf8(key, foldLetterCase(nextCodePoint(name, at)));
    return key;
}

// Returns the offset of the byte that starts the first invalid sequence, or npos when all of the
// text is valid.
std::size_t firstInvalidUtf8Offset(std::string_view text) noexcept
{
    const auto byteAt = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = byteAt(i);
        std::size_t length = 0;
        std::uint32_t codePoint = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            codePoint = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            codePoint = lead & 0x07;
        } else {
            return i;
        }
        for (std::size_t k = 1; k < length; ++k) {
            // A truncated sequence or a missing continuation byte is reported at its lead byte.
            if (i + k >= text.size() || (byteAt(i + k) & 0xC0) != 0x80) return i;
            codePoint = (codePoint << 6) | (byteAt(i + k) & 0x3F);
        }
        // For example, E0 80 80 decodes to 0, which is below 0x800, so it is overlong.
        const bool overlong = (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
        const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
        // For example, F4 90 80 80 decodes to 0x110000, which is too large.
        if (overlong || surrogate || codePoint > 0x10FFFF) return i;
        i += length;
    }
    return std::string_view::npos;
}

} // namespace elvara::package_format
