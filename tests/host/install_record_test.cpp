/*
 * Checks the text form of the installation record through formatInstallRecord and
 * parseInstallRecord. A sample record formats to a header line and a version line, parses back,
 * and formats again to the same text. Kept-beside pairs the format cannot hold are dropped when
 * formatting, and the rest of the record stays readable. Each small change to good text makes the
 * parser return no record at all.
 */
#include "install/install_record_format.h"

#include <gtest/gtest.h>

using namespace elvara;

namespace {

// Filling the marker's digest with 0xab makes its lowercase hex a run of ab pairs, which the
// upper-case digest case below edits.
InstallRecord sample()
{
    RecordedFile marker{"Product/install-marker.txt", 33, {}};
    marker.sha256.fill(0xab);
    RecordedFile readMe{"Product/Docs/README.txt", 0, {}};
    return {"1.4.0", {marker, readMe}, {{"Product/Docs/README.txt", "Product/Docs/README (yours).txt"}}};
}

} // namespace

TEST(InstallRecordFormat, RoundTrip)
{
    const std::string text = formatInstallRecord(sample());
    // Takes the text up to and including the second line feed, which holds the header line and the
    // version line.
    EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1),
              "ElvaraSound installation record 1\nversion 1.4.0\n");
    const auto parsed = parseInstallRecord(text);
    ASSERT_TRUE(parsed.has_value());
    // Formatting the parsed record again gives the identical text, so parsing keeps every field
    // the formatter writes.
    EXPECT_EQ(formatInstallRecord(*parsed), text);
    EXPECT_EQ(parsed->files.size(), 2u);
    ASSERT_EQ(parsed->keptBeside.size(), 1u);
    EXPECT_EQ(parsed->keptBeside[0].present, "Product/Docs/README (yours).txt");
    // The end line counts every entry line: two files plus one kept pair give end 3. A count of
    // only the files is rejected below.
    EXPECT_NE(text.find("\nkept Product/Docs/README.txt > Product/Docs/README (yours).txt\nend 3\n"), std::string::npos);
}

// What the record cannot hold is left out rather than spoiling the record.
TEST(InstallRecordFormat, KeptNamesARecordCannotHoldAreLeftOut)
{
    InstallRecord record = sample();
    // Adds three pairs the record cannot hold: a name ending in a full stop, a pair spanning the
    // Product and VST3 trees, and a second pair whose present name the sample's pair already uses.
    // All three are left out, only the sample's pair survives, and the record still parses.
    record.keptBeside.push_back({"Product/notes.", "Product/notes (yours)."});
    record.keptBeside.push_back({"Product/a.txt", "VST3/ElvaraSound.vst3/a (yours).txt"});
    record.keptBeside.push_back({"Product/b.txt", "Product/Docs/README (yours).txt"});
    const auto parsed = parseInstallRecord(formatInstallRecord(record));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->keptBeside.size(), 1u);
}

TEST(InstallRecordFormat, AnythingInDoubtIsNoRecord)
{
    const std::string good = formatInstallRecord(sample());
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const std::size_t at = text.find(from);
        // Flags a case whose text to change is missing, because the good record would otherwise be
        // tested unchanged. Only the first occurrence is replaced.
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    };
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"cut short before its end line", good.substr(0, good.rfind("end "))},
        {"cut short inside its end line", good.substr(0, good.size() - 2)},
        {"no final line feed", good.substr(0, good.size() - 1)},
        {"a count that does not match", replaced("end 3", "end 4")},
        {"another header", replaced("record 1", "record 2")},
        {"CR LF", replaced("\n", "\r\n")},
        {"a name outside both trees", replaced("Product/Docs/README.txt", "Other/README.txt")},
        {"a name that climbs", replaced("Product/Docs/README.txt", "Product/../README.txt")},
        {"a repeated name in another letter case", replaced("Product/Docs/README.txt", "Product/INSTALL-marker.txt")},
        {"a record naming itself", replaced("Product/Docs/README.txt", "Product/elvara-installed-files.txt")},
        {"upper-case digest", replaced("abab", "ABab")},
        {"a short digest", replaced("file 0 0000", "file 0 000")},
        {"a leading zero in a size", replaced("file 33 ", "file 033 ")},
        {"a size over the entry limit", replaced("file 33 ", "file 4294967297 ")},
        {"an empty version", replaced("version 1.4.0", "version ")},
        {"a line that is not a file", replaced("file 0 ", "dir 0 ")},
        {"a kept line without its arrow", replaced(" > ", " ")},
        {"a kept name that climbs", replaced("Docs/README (yours)", "../README (yours)")},
        {"a kept line naming one name twice", replaced("README (yours).txt", "README.txt")},
        {"a kept name across the trees", replaced("> Product/Docs/README (yours)", "> VST3/ElvaraSound.vst3/README (yours)")},
        {"an end line counting only the files", replaced("end 3", "end 2")},
    };
    for (const auto& [title, text] : cases) EXPECT_FALSE(parseInstallRecord(text).has_value()) << title;
}
