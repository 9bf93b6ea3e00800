/*
 * Tests the package rules and the reader. The rules of package_format cover which entry names are
 * acceptable, which names count as one file, strict UTF-8, and names relative to each tree.
 * readSetupPackage is run on packages from buildPackage and judged by the message of the
 * runtime_error it throws. readFailure turns that throw into its message. CountingDigest counts
 * the bytes each digest stream receives while still computing a real SHA-256 through Sha256Blocks,
 * so the concurrent test can show that each entry is hashed once and that the reported failure
 * follows package order.
 */
#include "package/frame_decoder.h"
#include "package/package_format.h"
#include "package/package_reader.h"
#include "package/sha256_blocks.h"
#include "unit/package_builder.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <stdexcept>

using namespace elvara;
using namespace elvara::test;

namespace {

// Gives each stream a fresh Sha256Blocks with the Portable compressor.
const DigestStreamFactory portableDigest = [] {
    return std::make_unique<Sha256Blocks>(Sha256Blocks::Compressor::Portable);
};

// Counts which bytes each stream was given.
class CountingDigest final : public DigestStream {
public:
    // Holds references to a mutex and a map owned by the test, which must outlive every stream the
    // reader makes.
    CountingDigest(std::mutex& mutex, std::map<const std::uint8_t*, int>& seen) : mutex_(mutex), seen_(seen) {}
    // Counts calls by the address of the first byte given; the lock is needed because streams of
    // large entries are fed concurrently. The test expects one call per entry, with each entry's
    // bytes starting at its own address.
    void update(ByteView bytes) override
    {
        {
            std::lock_guard lock(mutex_);
            ++seen_[bytes.bytes];
        }
        // Forwarding to a real digest lets finish return the true SHA-256, so a good package still
        // passes.
        inner_.update(bytes);
    }
    Sha256Value finish() override { return inner_.finish(); }

private:
    std::mutex& mutex_;
    std::map<const std::uint8_t*, int>& seen_;
    Sha256Blocks inner_{Sha256Blocks::Compressor::Portable};
};

// Returns the reader's message, or accepted. An exception not derived from runtime_error escapes
// and fails the test.
std::string readFailure(const std::vector<std::uint8_t>& package)
{
    try {
        readSetupPackage({package.data(), package.size()}, portableDigest);
    } catch (const std::runtime_error& failure) {
        return failure.what();
    }
    return "accepted";
}

} // namespace

TEST(PackageNameRules, Table)
{
    // Device names are refused as a segment's base name: com1 and LPT9.log fail, while COM10,
    // COM0, CONSOLE.txt and nul-a.txt pass. The record's name is refused in any letter case at the
    // top of Product and in Contents/Resources, but passes in Product/Docs.
    const struct {
        const char* name;
        bool acceptable;
    } rows[] = {
        {"Product/README.txt", true},
        {"VST3/ElvaraSound.vst3/Contents/Resources/moduleinfo.json", true},
        {"VST3/ElvaraSound.vst3/desktop.ini", false}, // outside Contents
        {"Other/README.txt", false},
        {"Product/a/../b", false},
        {"Product//b", false},
        {"Product/folder/", false},
        {"Product/with space.txt", true},
        {"Product/Presets/Warm Pad.vstpreset", true},
        {"Product/trailing space ", false},
        {"Product/a<b", false},
        {"Product/a|b", false},
        {"Product/a?b", false},
        {"Product/a*b", false},
        {"Product/a\"b", false},
        {"Product/a\tb", false},
        {"Product/a\x7f", false},
        {"Product/a\xc2\x9f" "b", false},
        {"Product/a..b.txt", true},
        {"Product/\xe9\x9f\xb3\xe8\x89\xb2/\xd0\x97\xd0\xb2\xd1\x83\xd0\xba.txt", true},
        {"Product/\xce\xae\xcf\x87\xce\xbf\xcf\x82.txt", true},
        {"Product/\xd7\xa6\xd7\x9c\xd7\x99\xd7\x9c.txt", true},
        {"Product/\xf0\x9f\x8e\xb9 keys.txt", true},
        {"Product/\xc3", false},
        {"Product/COM\xc2\xb2", false},
        {"Product/lpt\xc2\xb3.txt", false},
        {"Product/COM\xc2\xb4.txt", true},
        {"Product/NUL .txt", false},
        {"Product/conout$", false},
        {"Product/back\\slash", false},
        {"Product/caf\xc3\xa9.txt", true},
        // What NTFS can hold: no segment ending in a full stop, no device names.
        {"Product/X.", false},
        {"Product/docs./a.txt", false},
        {"Product/./a.txt", false},
        {"Product/NUL", false},
        {"Product/nul.txt", false},
        {"Product/Aux.tar.gz", false},
        {"Product/com1", false},
        {"Product/LPT9.log", false},
        {"Product/con/readme.txt", false},
        {"VST3/ElvaraSound.vst3/Contents/PRN/x.bin", false},
        {"Product/COM10.txt", true},
        {"Product/COM0.txt", true},
        {"Product/CONSOLE.txt", true},
        {"Product/nul-a.txt", true},
        {"Product/.hidden", true},
        {"Product/a.b.c", true},
        // The installation records' names are the installer's own.
        {"Product/elvara-installed-files.txt", false},
        {"Product/Elvara-Installed-Files.TXT", false},
        {"VST3/ElvaraSound.vst3/Contents/Resources/elvara-installed-files.txt", false},
        {"Product/Docs/elvara-installed-files.txt", true},
    };
    // The row's name is streamed with a failure so the failing row can be seen.
    for (const auto& row : rows)
        EXPECT_EQ(package_format::isAcceptableEntryName(row.name), row.acceptable) << row.name;
}

TEST(PackageNameRules, UniquenessIgnoresAsciiLetterCase)
{
    // Two names must give equal keys exactly when they would be one file; a hyphen and an
    // underscore stay distinct.
    EXPECT_EQ(package_format::uniquenessKey("Product/README.txt"), package_format::uniquenessKey("Product/readme.TXT"));
    EXPECT_NE(package_format::uniquenessKey("Product/a-b.txt"), package_format::uniquenessKey("Product/a_b.txt"));
    // Windows folds case beyond ASCII too.
    const std::pair<const char*, const char*> sameFile[] = {
        {"Product/\xc3\x89t\xc3\xa9.txt", "Product/\xc3\xa9T\xc3\x89.txt"},          // Latin-1
        {"Product/\xc5\x81\xc3\xb3" "d\xc5\xba", "Product/\xc5\x82\xc3\x93" "D\xc5\xb9"}, // Latin Extended-A
        {"Product/\xce\x9b\xce\xac", "Product/\xce\xbb\xce\x86"},                      // Greek
        {"Product/\xd0\x97\xd0\x81", "Product/\xd0\xb7\xd1\x91"},                      // Cyrillic
        {"Product/\xef\xbc\xa1", "Product/\xef\xbd\x81"},                                // full-width
        {"Product/\xce\xaa\xce\xa3", "Product/\xcf\x8a\xcf\x82"},                      // Greek dialytika, final sigma
        {"Product/\xd3\x80\xd3\x81\xd3\x90", "Product/\xd3\x8f\xd3\x82\xd3\x91"},  // Cyrillic palochka, extended
    };
    for (const auto& [a, b] : sameFile) EXPECT_EQ(package_format::uniquenessKey(a), package_format::uniquenessKey(b)) << a;
    EXPECT_NE(package_format::uniquenessKey("Product/\xe9\x9f\xb3"), package_format::uniquenessKey("Product/\xe8\x89\xb2"));
    // The dotted capital I folds to no other letter: it is neither "i" nor "I".
    EXPECT_NE(package_format::uniquenessKey("Product/\xc4\xb0.txt"), package_format::uniquenessKey("Product/i.txt"));
    EXPECT_NE(package_format::uniquenessKey("Product/\xc4\xb0.txt"), package_format::uniquenessKey("Product/I.txt"));
}

TEST(PackageNameRules, StrictUtf8)
{
    // invalidAt is the byte offset of the first bad sequence, or npos when all is valid. Traced:
    // "Licence " is eight bytes, so the lone bad byte after it is at 8. A sequence cut short at
    // the end is reported where it starts, at 2.
    const struct {
        const char* title;
        std::string text;
        std::size_t invalidAt;
    } rows[] = {
        {"ASCII", "plain text\n", std::string::npos},
        {"two, three and four bytes", "\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x8e\xb5", std::string::npos},
        {"Latin-1 byte", "Licence \xe9 text", 8},
        {"lone continuation byte", "ab\x80", 2},
        {"cut short at the end", "ab\xe2\x80", 2},
        {"overlong two bytes", "\xc0\xaf", 0},
        {"overlong three bytes", "x\xe0\x80\xaf", 1},
        {"surrogate", "\xed\xa0\x80", 0},
        {"above U+10FFFF", "\xf4\x90\x80\x80", 0},
        {"byte 0xFF", "\xff", 0},
    };
    for (const auto& row : rows) EXPECT_EQ(package_format::firstInvalidUtf8Offset(row.text), row.invalidAt) << row.title;
}

TEST(PackageNameRules, TreeRelativeNames)
{
    // treeRelativeName strips the tree's prefix: the bundle marker sits under the bundle's
    // Contents/Resources, and the uninstaller at its tree's top.
    EXPECT_EQ(package_format::treeRelativeName(package_format::bundleMarkerName), "Contents/Resources/elvara-product.txt");
    EXPECT_EQ(package_format::treeRelativeName(package_format::uninstallerName), "Uninstall.exe");
    EXPECT_TRUE(package_format::isBundleName(package_format::pluginModuleName));
    EXPECT_FALSE(package_format::isBundleName(package_format::productMarkerName));
}

// minimalEntries yields four entries with the plug-in module last, whose decoded data is MZ
// plugin. A package one byte short, or with its final byte changed, fails the integrity check,
// while one extra byte is reported as unexpected data.
TEST(PackageReader, WithAPortableDigest)
{
    const auto good = buildPackage(minimalEntries());
    const auto entries = readSetupPackage({good.data(), good.size()}, portableDigest);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[3].name, package_format::pluginModuleName);
    EXPECT_EQ(decodedEntry(entries[3]), "MZ plugin");

    auto truncated = good;
    truncated.resize(truncated.size() - 1);
    auto trailing = good;
    trailing.push_back(0);
    auto flipped = good;
    flipped.back() ^= 0x40;
    auto corrupt = minimalEntries();
    corrupt[1].corruptDigest = true;
    auto duplicate = minimalEntries();
    duplicate.push_back(duplicate[0]);
    // Dropping the last entry, the module, and adding a product file keeps four entries, so only
    // the module's absence is at fault.
    auto missing = minimalEntries();
    missing.pop_back();
    missing.push_back({"Product/README.txt", "x"});

    // A duplicate name is reported as an unsafe path. Of the twelve-byte headers, the one ending
    // in 03 is refused as invalid and the one ending in 01 is named an older format; three bytes
    // are too few for any header.
    const struct {
        const char* what;
        std::vector<std::uint8_t> package;
        const char* failure;
    } rows[] = {
        {"truncated", truncated, "Installer integrity check failed"},
        {"trailing byte", trailing, "Unexpected installer data"},
        {"flipped data", flipped, "Installer integrity check failed"},
        {"corrupt digest", buildPackage(corrupt), "Installer integrity check failed"},
        {"duplicate name", buildPackage(duplicate), "Unsafe installer path"},
        {"module missing", buildPackage(missing), "Required plugin files missing"},
        {"count 3", buildPackage(minimalEntries(), 3u), "Installer file count"},
        {"magic", {'E', 'l', 'v', 'P', 'k', 'g', '0', '3', 4, 0, 0, 0}, "Invalid installer package"},
        {"first format", {'E', 'l', 'v', 'P', 'k', 'g', '0', '1', 4, 0, 0, 0}, "Installer package of an older format"},
        {"short", {'E', 'l', 'v'}, "Incomplete installer package"},
    };
    for (const auto& row : rows) EXPECT_EQ(readFailure(row.package), row.failure) << row.what;
}

// Large entries are hashed concurrently; what the reader reports must not depend on
// it: each entry hashed once, the first failing entry in package order wins.
TEST(PackageReader, ConcurrentDigestsKeepPackageOrder)
{
    // minimalEntries gives four entries, so the large product entry lands at index 4 and the large
    // bundle entry at index 5.
    auto entries = minimalEntries();
    entries.push_back({"Product/Samples.bin", std::string(3 * 1024 * 1024, 's')});
    entries.push_back({"VST3/ElvaraSound.vst3/Contents/Resources/Impulses.bin", std::string(3 * 1024 * 1024, 'i')});
    std::mutex mutex;
    std::map<const std::uint8_t*, int> hashed;
    const DigestStreamFactory counting = [&] { return std::make_unique<CountingDigest>(mutex, hashed); };
    // Clears the counts on each call, so the checks after a read see only that read.
    const auto read = [&](const std::vector<std::uint8_t>& package) -> std::string {
        hashed.clear();
        try {
            readSetupPackage({package.data(), package.size()}, counting);
        } catch (const std::runtime_error& failure) {
            return failure.what();
        }
        return "accepted";
    };

    const auto good = buildPackage(entries);
    EXPECT_EQ(read(good), "accepted");
    // One map key per entry, each counted once: no entry is skipped or hashed twice.
    EXPECT_EQ(hashed.size(), entries.size());
    for (const auto& [bytes, times] : hashed) EXPECT_EQ(times, 1) << "an entry hashed more than once";

    auto badDigestFirst = entries;
    badDigestFirst[4].corruptDigest = true;   // the large product entry
    badDigestFirst[5].nameLength = 0u;        // a later structural fault
    // A bad digest in entry 4 is reported ahead of a structural fault in entry 5.
    EXPECT_EQ(read(buildPackage(badDigestFirst)), "Installer integrity check failed");

    auto structureFirst = entries;
    structureFirst[4].name = "Product/../Samples.bin"; // a structural fault before...
    structureFirst[5].corruptDigest = true;             // ...a bad digest
    // A structural fault in entry 4 is reported ahead of a bad digest in entry 5: the earlier
    // entry wins whichever kind its fault is.
    EXPECT_EQ(read(buildPackage(structureFirst)), "Unsafe installer path");

    auto missingAndCorrupt = entries;
    missingAndCorrupt.erase(missingAndCorrupt.begin() + 3); // the module
    missingAndCorrupt.back().corruptDigest = true;
    // With the module removed and the last entry's digest bad, the integrity failure is reported
    // instead of the missing module.
    EXPECT_EQ(read(buildPackage(missingAndCorrupt)), "Installer integrity check failed");

    auto corruptLast = entries;
    corruptLast.back().corruptDigest = true;
    auto trailingAndCorrupt = buildPackage(corruptLast);
    trailingAndCorrupt.push_back(0);
    // A bad digest also outranks trailing data; the trailing byte alone gives its own message.
    EXPECT_EQ(read(trailingAndCorrupt), "Installer integrity check failed");
    auto trailing = good;
    trailing.push_back(0);
    EXPECT_EQ(read(trailing), "Unexpected installer data");
}
