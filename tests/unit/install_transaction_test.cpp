/*
 * Drives installPackage, recoverInterruptedRuns and removePackageFiles against real folders inside
 * a ScratchFolder, and judges them by whole-tree snapshots taken before and after. expectedFiles
 * derives the exact file set a tree must hold from the shipped package entries. installFailure
 * turns a run into one string: the exception's text or "installed". Failures are injected three
 * ways: FailingFileOperations fails chosen numbered calls of one kind, the progress callback
 * throws at a chosen report, and a HolderProcess or an open handle keeps a file or folder in use.
 * Most tests then install again to show that the next run repairs what the failed one left.
 */
#include "base/event_log.h"
#include "base/path_text.h"
#include "base/unique_handle.h"
#include "install/filesystem_ops.h"
#include "install/install_transaction.h"
#include "install/ownership.h"
#include "install/package_file_removal.h"
#include "package/crypto.h"
#include "package/text.h"
#include "unit/holder_process.h"
#include "unit/scratch_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

using namespace elvara;
using namespace elvara::test;

namespace {

// Parsed once on first use from loadPackageResource and shared by every test and helper, so each
// expectation is derived from these entries rather than repeating file names or digests.
const std::vector<PackageEntry>& shippedEntries()
{
    static const std::vector<PackageEntry> entries = parseSetupPackage(loadPackageResource());
    return entries;
}

// The files that a tree must hold after an installation: exactly the package's, and
// the record of them.
TreeSnapshot expectedFiles(PackageTree tree, const std::vector<KeptBesideName>& keptBeside = {})
{
    // Keys are paths relative to the tree root with backslashes; the values must be the same
    // strings snapshotTree yields, since the maps are compared whole.
    TreeSnapshot files;
    // The record lists this tree's entries; keptBeside is set afterwards so that its text matches
    // the record a reinstall writes after moving a user's edited file aside.
    InstallRecord record = installRecordOf(shippedEntries(), tree);
    record.keptBeside = keptBeside;
    files[installRecordRelativePath(tree)] = contentSnapshot(formatInstallRecord(record));
    for (const PackageEntry& entry : shippedEntries()) {
        // Plugin entries belong only to the bundle, all others only to the product; the != skips
        // an entry whose side differs from the tree asked for.
        if (isPluginEntry(entry) != (tree == PackageTree::Bundle)) continue;
        std::wstring relative = entryRelativePath(entry, tree);
        std::replace(relative.begin(), relative.end(), L'/', L'\\');
        // A package file is described by size and digest, e.g. a 3-byte file becomes "3:" followed
        // by its 64 hex digits, so a file with the right name but other bytes fails the
        // comparison.
        files[relative] = std::to_string(entry.size) + ":" + toLowerHex(entry.sha256);
    }
    return files;
}

void expectExactlyTheNewInstallation(const InstallLocations& locations)
{
    // Both trees must hold exactly expectedFiles, so a leftover file of an older version or a
    // doubled user file fails here.
    EXPECT_EQ(filesOnly(snapshotTree(locations.bundleFolder)), expectedFiles(PackageTree::Bundle));
    EXPECT_EQ(filesOnly(snapshotTree(locations.productFolder)), expectedFiles(PackageTree::Product));
}

// Exceptions become their text so that table cases compare one string; by default progress reports
// are ignored and the real file operations are used.
std::string installFailure(const InstallLocations& locations, const ProgressCallback& progress = [](std::uint32_t) {},
                           FileOperations& operations = realFileOperations())
{
    try {
        installPackage(shippedEntries(), locations, progress, operations);
    } catch (const std::exception& failure) {
        return failure.what();
    }
    return "installed";
}

// Real file operations, except that chosen calls of one kind fail: a write comes up
// one byte short, a flush or a removal is refused, a rename raises.
class FailingFileOperations : public FileOperations {
public:
    enum Kind { Write, Flush, Rename, RemoveFile };

    // Calls of that kind, counted from 1, that fail; a failed flush reports flushError.
    void failAt(Kind kind, std::set<unsigned> calls) { failing_[kind] = std::move(calls); }
    // Only read when a flush is made to fail; ERROR_DISK_FULL there selects the installer's
    // full-disk text.
    DWORD flushError = ERROR_IO_DEVICE;
    // Recorded before any failure is injected, so a refused rename still appears; tests read the
    // first entry for the run's token and the last to prove nothing followed a failure.
    std::vector<std::pair<std::wstring, std::wstring>> renames; // every rename tried, in order

    bool write(HANDLE file, ByteView data, DWORD& written) override
    {
        // A failing write hands one byte fewer to the real write and returns its result, so a
        // successful call reports written one byte short; an empty write is left whole but still
        // counted, because failsNow runs first.
        if (failsNow(Write) && data.length > 0) return FileOperations::write(file, {data.bytes, data.length - 1}, written);
        return FileOperations::write(file, data, written);
    }
    bool flush(HANDLE file) override
    {
        if (!failsNow(Flush)) return FileOperations::flush(file);
        // Sets the thread's last error before reporting failure, so the installer can put the
        // system's description of it into its text.
        SetLastError(flushError);
        return false;
    }
    void rename(const std::wstring& from, const std::wstring& to) override
    {
        renames.emplace_back(from, to);
        // Throws the same FilesystemFailure that renameFailureText builds, after the attempt is
        // recorded and without touching the disk.
        if (failsNow(Rename)) throw FilesystemFailure("rename", ERROR_ACCESS_DENIED, from, to);
        FileOperations::rename(from, to);
    }
    RemovalResult removeFile(const std::wstring& path) override
    {
        // removeFile and removeFileIfUnchanged share the RemoveFile counter, so call 3 in the
        // clean-up test counts both together.
        if (failsNow(RemoveFile)) return {RemovalOutcome::Refused, ERROR_ACCESS_DENIED};
        return FileOperations::removeFile(path);
    }
    RemovalResult removeFileIfUnchanged(const std::wstring& path, const RecordedFile& expected) override
    {
        if (failsNow(RemoveFile)) return {RemovalOutcome::Refused, ERROR_ACCESS_DENIED};
        return FileOperations::removeFileIfUnchanged(path, expected);
    }

private:
    // Increments before looking up, so calls count from 1 and every call counts whether or not it
    // fails; operator[] starts a missing kind's count at 0 and its failing set empty.
    bool failsNow(Kind kind) { return failing_[kind].contains(++calls_[kind]); }
    std::map<Kind, std::set<unsigned>> failing_;
    std::map<Kind, unsigned> calls_;
};

std::string renameFailureText(const std::wstring& from, const std::wstring& to)
{
    // Built with the same constructor the fake throws, so the comparison holds whatever wording
    // the system gives for the error.
    return FilesystemFailure("rename", ERROR_ACCESS_DENIED, from, to).what();
}

// The run's installation log, read back once the test has closed it.
class CapturedLog {
public:
    // Opens the event log at install.log in the scratch folder, so whatever the installer logs
    // during the test lands there.
    explicit CapturedLog(const ScratchFolder& scratch) : path_(scratch / L"install.log") { event_log::open(path_); }
    ~CapturedLog() { event_log::close(); }
    std::string text()
    {
        // Closes first so that everything logged is in the file before it is read; the destructor
        // closes as well, for tests that never read.
        event_log::close();
        return readFile(path_);
    }

private:
    std::wstring path_;
};

// The link fixture's own product installation whose README.txt is a file link (ln -s)
// to a decoy outside it (tests/harness/with-link-fixture.sh).
struct LinkedInstallation {
    std::wstring productFolder, decoy;
};
std::optional<LinkedInstallation> linkedInstallation()
{
    const wchar_t* fixture = _wgetenv(L"ELVARA_LINK_FIXTURE");
    // No variable means no fixture, and the link test then skips rather than fails.
    if (fixture == nullptr) return std::nullopt;
    return LinkedInstallation{std::wstring(fixture) + L"\\installed\\ElvaraSound",
                              std::wstring(fixture) + L"\\decoys\\decoy.txt"};
}

// Working folders left beside the targets (".install-" or ".rollback-").
// Adds a file to an installed tree and to its record, as if an earlier version had installed it.
void addRecordedFile(const std::wstring& root, PackageTree tree, const std::wstring& relative, const std::string& name,
                     const std::string& content)
{
    // Writes the file itself, then adds it to the tree's record with its size and SHA-256 digest,
    // so the installer treats it as a file it installed earlier.
    writeFile(appendPath(root, relative), content);
    std::optional<InstallRecord> record = readInstallRecord(root, tree);
    // A fatal assertion in a void helper returns from this helper only; the calling test goes on.
    ASSERT_TRUE(record.has_value());
    const auto digest = sha256Digest({reinterpret_cast<const std::uint8_t*>(content.data()), content.size()});
    // The record name uses forward slashes and starts above the bundle folder, unlike the relative
    // path written to disk; the digest starts zeroed and is copied in.
    RecordedFile file{name, content.size(), {}};
    std::copy(digest.begin(), digest.end(), file.sha256.begin());
    record->files.push_back(file);
    writeFile(installRecordPath(root, tree), formatInstallRecord(*record));
}

// An older installation of our own: the shipped files plus one that the new package no longer lists.
void makeOldOwnInstallation(const InstallLocations& locations)
{
    // The reinstall that follows must delete old-presets.bin, since the record shows it as ours
    // while the new package no longer lists it.
    ASSERT_EQ(installFailure(locations), "installed");
    addRecordedFile(locations.bundleFolder, PackageTree::Bundle, L"Contents\\Resources\\old-presets.bin",
                    "VST3/ElvaraSound.vst3/Contents/Resources/old-presets.bin", "old");
}

} // namespace

TEST(InstallTransaction, FirstInstallationReportsProgressAndLeavesOnlyThePackage)
{
    ScratchFolder scratch;
    const InstallLocations locations = locationsIn(scratch);
    std::vector<std::uint32_t> reports;
    ASSERT_EQ(installFailure(locations, [&](std::uint32_t percent) { reports.push_back(percent); }), "installed");
    // Eleven reports in rising order ending at 100; the failure tests count these same reports,
    // throwing at the tenth (95) or the eleventh (100).
    EXPECT_EQ(reports, (std::vector<std::uint32_t>{17, 25, 33, 41, 48, 56, 64, 72, 80, 95, 100}));
    expectExactlyTheNewInstallation(locations);
    // No .install- or .rollback- folder may remain beside either target after a clean run.
    EXPECT_TRUE(workingFolders(scratch).empty());
}

TEST(InstallTransaction, ReinstallKeepsTheUsersFilesWhereTheUserPutThem)
{
    ScratchFolder scratch;
    const InstallLocations locations = locationsIn(scratch);
    makeOldOwnInstallation(locations);
    writeFile(locations.productFolder + L"\\my-notes.txt", "a user's own file");
    makeFolders(locations.productFolder + L"\\Presets\\Mine");
    writeFile(locations.productFolder + L"\\Presets\\Mine\\warm.preset", "a user's preset");
    // Overwrites a recorded package file with other bytes, so it no longer matches the record and
    // counts as the user's.
    writeFile(locations.productFolder + L"\\README.txt", "the user's edit");

    ASSERT_EQ(installFailure(locations), "installed");
    // The user's edit moves to "README (yours).txt" and is recorded as kept beside, while the
    // package's read-me returns under its own name.
    TreeSnapshot expected = expectedFiles(PackageTree::Product, {{"Product/README.txt", "Product/README (yours).txt"}});
    expected[L"my-notes.txt"] = contentSnapshot("a user's own file");
    expected[L"Presets\\Mine\\warm.preset"] = contentSnapshot("a user's preset");
    expected[L"README (yours).txt"] = contentSnapshot("the user's edit"); // a recorded file whose bytes the user changed
    EXPECT_EQ(filesOnly(snapshotTree(locations.productFolder)), expected);
    const TreeSnapshot expectedBundle = expectedFiles(PackageTree::Bundle); // the old version's own file went
    EXPECT_EQ(filesOnly(snapshotTree(locations.bundleFolder)), expectedBundle);
    EXPECT_TRUE(workingFolders(scratch).empty());

    // Run again over the result: the kept-beside file is not copied again and the record keeps its
    // single pair, so the same expected trees hold.
    ASSERT_EQ(installFailure(locations), "installed"); // and again: the user's files stay, nothing doubles
    EXPECT_EQ(filesOnly(snapshotTree(locations.productFolder)), expected);
    EXPECT_EQ(filesOnly(snapshotTree(locations.bundleFolder)), expectedBundle);
    EXPECT_TRUE(workingFolders(scratch).empty());
}

TEST(InstallTransaction, ForeignFoldersAreNeverChanged)
{
    struct Case {
        const char* title;
        bool ownBundleFirst;
        void (*prepare)(const InstallLocations&);
        const char* expected;
    };
    // Each case prepares a folder the installer cannot prove its own; the expected text is the
    // whole failure message.
    const Case cases[] = {
        {"bundle of another product", false,
         [](const InstallLocations& l) {
             makeFolders(l.bundleFolder + L"\\Contents\\Resources");
             writeFile(l.bundleFolder + L"\\Contents\\Resources\\elvara-product.txt", "Someone-Else\n");
         },
         "The existing ElvaraSound VST3 folder was not created by this installer. It will not be overwritten."},
        {"foreign product folder next to our bundle", true,
         [](const InstallLocations& l) {
             makeFolders(l.productFolder);
             writeFile(l.productFolder + L"\\data.bin", "theirs");
         },
         "The existing product folder is not an ElvaraSound installation. It will not be overwritten."},
        {"an empty bundle folder beside a foreign product folder", false,
         [](const InstallLocations& l) {
             makeFolders(l.bundleFolder + L"\\Contents");
             makeFolders(l.productFolder);
             writeFile(l.productFolder + L"\\data.bin", "theirs");
         },
         "The existing product folder is not an ElvaraSound installation. It will not be overwritten."},
        {"a file in place of the product folder", false,
         [](const InstallLocations& l) {
             makeFolders(parentPath(l.productFolder));
             // The product path exists but as a file, which is refused with the same text as a
             // foreign folder.
             writeFile(l.productFolder, "a file");
         },
         "The existing product folder is not an ElvaraSound installation. It will not be overwritten."},
    };
    for (const Case& c : cases) {
        ScratchFolder scratch;
        const InstallLocations locations = locationsIn(scratch);
        if (c.ownBundleFirst) {
            // The product goes to an unused folder so that only the bundle is ours; that folder is
            // in the before snapshot, so it too must stay unchanged.
            ASSERT_EQ(installFailure({locations.bundleFolder, scratch / L"unused"}), "installed");
        }
        c.prepare(locations);
        // Taken after prepare, so the comparison proves the refused install created, moved and
        // deleted nothing anywhere in the scratch folder.
        const TreeSnapshot before = snapshotTree(scratch.path());
        EXPECT_EQ(installFailure(locations), c.expected) << c.title;
        EXPECT_EQ(snapshotTree(scratch.path()), before) << c.title;
    }
}

// A folder with nothing in it is nobody's installation (an uninstall that a window
// open in it kept, or one that a kill stopped between the markers and the folders):
// it is taken over. While a window holds it, the text says which folder and what to do.
TEST(InstallTransaction, EmptyFoldersAreTakenOverAndAHeldFolderIsNamed)
{
    // An empty string stands for the target folder itself; every case holds folders only, and each
    // must be taken over into exactly the new installation.
    const struct {
        const char* title;
        std::vector<std::wstring> bundleFolders, productFolders; // relative; L"" is the folder itself
    } empties[] = {
        {"empty bundle folder", {L""}, {}},
        {"empty product folder", {}, {L""}},
        {"both empty", {L""}, {L""}},
        {"nested empty folders", {L"Contents\\Resources", L"Contents\\x86_64-win"}, {L"a\\b\\c"}},
    };
    for (const auto& c : empties) {
        ScratchFolder scratch;
        const InstallLocations locations = locationsIn(scratch);
        const auto inside = [](const std::wstring& root, const std::wstring& relative) {
            return relative.empty() ? root : appendPath(root, relative);
        };
        for (const std::wstring& folder : c.bundleFolders) makeFolders(inside(locations.bundleFolder, folder));
        for (const std::wstring& folder : c.productFolders) makeFolders(inside(locations.productFolder, folder));
        EXPECT_EQ(installFailure(locations), "installed") << c.title;
        expectExactlyTheNewInstallation(locations);
        EXPECT_TRUE(workingFolders(scratch).empty()) << c.title;
    }

    // held is the folder kept in use and namedFolder the one the text must name; the openings
    // differ because a held empty subfolder gets the installer's own sentence, while a held
    // installed folder first shows the failing rename.
    const struct {
        const char* title;
        bool installedFirst;
        std::wstring held; // relative to the scratch folder
        std::wstring namedFolder;
        std::string firstWords;
    } held[] = {
        {"an empty bundle subfolder that a window is open in", false,
         L"Common Files\\VST3\\ElvaraSound.vst3\\Contents\\x86_64-win",
         L"Common Files\\VST3\\ElvaraSound.vst3\\Contents\\x86_64-win", "The folder "},
        {"an installed product folder that a window is open in", true, L"Program Files\\ElvaraSound",
         L"Program Files\\ElvaraSound", "rename: "},
    };
    for (const auto& c : held) {
        ScratchFolder scratch;
        const InstallLocations locations = locationsIn(scratch);
        if (c.installedFirst) {
            ASSERT_EQ(installFailure(locations), "installed") << c.title;
        }
        makeFolders(scratch / c.held);
        const TreeSnapshot before = snapshotTree(scratch.path());
        {
            // Keeps a process open in the folder until this scope ends; holding() confirms it got
            // there before the install is tried.
            HolderProcess window(L"current-folder", scratch / c.held);
            ASSERT_TRUE(window.holding()) << c.title;
            const std::string text = installFailure(locations);
            EXPECT_TRUE(text.starts_with(c.firstWords)) << c.title << ": " << text;
            // Whatever its opening, the text must name the full folder path and give the advice,
            // and the disk must be as before.
            EXPECT_NE(text.find(" The folder " + wideToUtf8(scratch / c.namedFolder) +
                                " is in use by another program (a window or command prompt open in it counts). "
                                "Nothing was changed. Close that program or window, then run Setup again."),
                      std::string::npos)
                << c.title << ": " << text;
            EXPECT_EQ(snapshotTree(scratch.path()), before) << c.title;
        }
        // Once the holder has ended, the same locations install normally.
        EXPECT_EQ(installFailure(locations), "installed") << c.title << ", once the window is closed";
        expectExactlyTheNewInstallation(locations);
    }
}

// A read-only module refuses every open for writing, loaded or not: the check must
// still tell a loaded one apart, and leave the attribute as it found it.
TEST(InstallTransaction, PluginLoadedByAHostRefusesTheUpdateUntilTheHostEnds)
{
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only module" : "writable module");
        ScratchFolder scratch;
        const InstallLocations locations = locationsIn(scratch);
        makeOldOwnInstallation(locations);
        const std::wstring module = locations.bundleFolder + L"\\Contents\\x86_64-win\\ElvaraSound.vst3";
        if (readOnly) {
            // Read-only makes every open for writing fail, loaded or not, so the in-use check
            // cannot rest on a write refusal alone.
            ASSERT_TRUE(SetFileAttributesW(module.c_str(), FILE_ATTRIBUTE_READONLY));
        }
        const TreeSnapshot before = snapshotTree(scratch.path());
        {
            HolderProcess host(L"load", module);
            ASSERT_TRUE(host.holding()) << "the host could not load the installed plug-in";
            EXPECT_EQ(installFailure(locations), "Close FL Studio and other DAWs before updating the plugin.")
                << "a module that another process has loaded with LoadLibraryW must count as in use";
            EXPECT_EQ(snapshotTree(scratch.path()), before) << "a refused update must change nothing on disk";
            if (readOnly) {
                EXPECT_NE(GetFileAttributesW(module.c_str()) & FILE_ATTRIBUTE_READONLY, 0u)
                    << "the check must put the read-only attribute back";
            }
        }
        EXPECT_EQ(installFailure(locations), "installed") << "the same update once the host has ended";
        expectExactlyTheNewInstallation(locations);
    }
}

TEST(InstallTransaction, PluginHeldOpenRefusesTheUpdateAMissingOneDoesNot)
{
    ScratchFolder scratch;
    const InstallLocations locations = locationsIn(scratch);
    makeOldOwnInstallation(locations);
    const std::wstring module = locations.bundleFolder + L"\\Contents\\x86_64-win\\ElvaraSound.vst3";
    const TreeSnapshot before = snapshotTree(scratch.path());
    {
        // Opened with read sharing only, so any open for writing or deletion fails while the
        // handle lives; the scope closes it before the snapshot is compared.
        UniqueFile heldByHost(CreateFileW(module.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                          nullptr));
        ASSERT_TRUE(heldByHost);
        EXPECT_EQ(installFailure(locations), "Close FL Studio and other DAWs before updating the plugin.");
    }
    EXPECT_EQ(snapshotTree(scratch.path()), before);

    // An own bundle without its module (left by an uninstall that kept a user's file,
    // or damaged) has nothing that a host could hold: installing again repairs it.
    DeleteFileW(module.c_str());
    EXPECT_EQ(installFailure(locations), "installed") << "a missing module must not block the repair";
    expectExactlyTheNewInstallation(locations);
}

TEST(InstallTransaction, StagedWriteThatIsShortOrNotFlushedFailsAndChangesNothing)
{
    // The text keeps the cause where the system gives one, and its advice fits it.
    const struct {
        const char* title;
        FailingFileOperations::Kind kind;
        unsigned call;
        DWORD flushError;
        const char* textStart;
        const char* cause;
    } cases[] = {
        {"a write one byte short", FailingFileOperations::Write, 1, 0, "Unable to write the complete plugin file", ""},
        {"a write one byte short, later file", FailingFileOperations::Write, 6, 0,
         "Unable to write the complete plugin file", ""},
        {"a failed flush", FailingFileOperations::Flush, 1, ERROR_IO_DEVICE, "Unable to write the complete plugin file ",
         "I/O device error"},
        {"a failed flush of the last file", FailingFileOperations::Flush, 9, ERROR_IO_DEVICE,
         "Unable to write the complete plugin file ", "I/O device error"},
        {"a full disk", FailingFileOperations::Flush, 4, ERROR_DISK_FULL, "There is not enough space on the disk for ",
         "Free some space, then run Setup again. Nothing was changed."},
    };
    // Each case runs fresh and over an installation, and both must leave the disk exactly as
    // before.
    for (const auto& c : cases) {
        for (const bool overExisting : {false, true}) {
            ScratchFolder scratch;
            const InstallLocations locations = locationsIn(scratch);
            if (overExisting) makeOldOwnInstallation(locations);
            const TreeSnapshot before = snapshotTree(scratch.path());
            FailingFileOperations operations;
            // Only call number c.call of the chosen kind fails; in the write cases flushError is 0
            // and never read.
            operations.failAt(c.kind, {c.call});
            operations.flushError = c.flushError;
            const std::string where = std::string(c.title) + (overExisting ? ", over an installation" : ", fresh");
            const std::string failure = installFailure(locations, [](std::uint32_t) {}, operations);
            EXPECT_TRUE(failure.starts_with(c.textStart) && failure.find(c.cause) != std::string::npos)
                << where << ": a staged file that is not completely written and flushed must fail the installation, "
                << "saying why: " << failure;
            // A short write has no system cause, so the text is exactly its opening words with
            // nothing appended.
            if (c.flushError == 0) {
                EXPECT_EQ(failure, c.textStart) << where;
            }
            // A write failure must not be mistaken for a plug-in in use, whose text mentions DAWs.
            EXPECT_EQ(failure.find("DAW"), std::string::npos) << where;
            EXPECT_EQ(snapshotTree(scratch.path()), before) << where;
        }
    }
}

// A rename back that fails replaces the first failure, and the rollback stops there:
// nothing is removed that the failed step might still need. The next run recovers.
TEST(InstallTransaction, FailedRenameBackIsReportedAndStopsTheRollback)
{
    // Names for the six paths a run can leave: both targets, and the staging and rollback folder
    // beside each.
    enum Folder { Bundle, Product, BundleStaging, ProductStaging, BundleRollback, ProductRollback };
    const struct {
        const char* title;
        std::set<unsigned> failingRenames; // 1, 2: moved aside; 3, 4: staging into place; then, undoing,
                                           // the new folders aside, then the old ones back
        unsigned failAtProgress;           // 0: none; 10: the report of 95
        Folder reportedFrom, reportedTo;
        std::set<Folder> leftOnDisk;
    } cases[] = {
        {"bundle aside, product aside fails, bundle back fails", {2, 3}, 0, BundleRollback, Bundle,
         {BundleRollback, Product, BundleStaging, ProductStaging}},
        {"bundle into place fails, product back fails", {3, 4}, 0, ProductRollback, Product,
         {BundleRollback, ProductRollback, BundleStaging, ProductStaging}},
        {"bundle into place fails, bundle back fails", {3, 5}, 0, BundleRollback, Bundle,
         {BundleRollback, Product, BundleStaging, ProductStaging}},
        {"after the swap, the new product cannot move aside", {5}, 10, Product, ProductStaging,
         {Bundle, Product, BundleRollback, ProductRollback}},
        {"after the swap, the new bundle cannot move aside", {6}, 10, Bundle, BundleStaging,
         {Bundle, ProductStaging, BundleRollback, ProductRollback}},
        {"after the swap, product back fails", {7}, 10, ProductRollback, Product,
         {BundleRollback, ProductRollback, BundleStaging, ProductStaging}},
        {"after the swap, bundle back fails", {8}, 10, BundleRollback, Bundle,
         {BundleRollback, Product, BundleStaging, ProductStaging}},
    };
    // Tracing {2, 3}: rename 1 moves the bundle aside, rename 2 fails on the product, and the
    // undo's first rename, bundle back, fails too; it is reported, nothing follows, and the bundle
    // rollback, the unmoved product and both staging folders remain.
    for (const auto& c : cases) {
        ScratchFolder scratch;
        const InstallLocations locations = locationsIn(scratch);
        makeOldOwnInstallation(locations);
        const TreeSnapshot oldProduct = snapshotTree(locations.productFolder);
        FailingFileOperations operations;
        operations.failAt(FailingFileOperations::Rename, c.failingRenames);
        unsigned reports = 0;
        const std::string result = installFailure(
            locations,
            [&](std::uint32_t) {
                // A throw at report 10, the 95 after the swap, makes renames 5 to 8 the undo: new
                // product aside, new bundle aside, old product back, old bundle back.
                if (++reports == c.failAtProgress) throw std::runtime_error("injected");
            },
            operations);

        // Every case makes at least three renames, so index 0 exists for the token.
        ASSERT_GE(operations.renames.size(), 3u) << c.title;
        // The run's token is the last 16 characters of the first rename's target, the bundle's
        // rollback folder; with it all six working paths are rebuilt.
        const std::wstring token = operations.renames[0].second.substr(operations.renames[0].second.size() - 16);
        const std::map<Folder, std::wstring> paths = {
            {Bundle, locations.bundleFolder},
            {Product, locations.productFolder},
            {BundleStaging, workingFolderPath(locations.bundleFolder, PackageTree::Bundle, WorkingKind::Staging, token)},
            {ProductStaging, workingFolderPath(locations.productFolder, PackageTree::Product, WorkingKind::Staging, token)},
            {BundleRollback, workingFolderPath(locations.bundleFolder, PackageTree::Bundle, WorkingKind::Rollback, token)},
            {ProductRollback, workingFolderPath(locations.productFolder, PackageTree::Product, WorkingKind::Rollback, token)},
        };
        EXPECT_EQ(result, renameFailureText(paths.at(c.reportedFrom), paths.at(c.reportedTo)))
            << c.title << ": the failed rename back must be the reported failure, in the rollback's order";
        EXPECT_EQ(operations.renames.back(), std::make_pair(paths.at(c.reportedFrom), paths.at(c.reportedTo)))
            << c.title << ": no rename may follow a failed rename back";
        // Each of the six paths must exist exactly when the case lists it.
        for (const auto& [folder, path] : paths)
            EXPECT_EQ(pathExistsQuietly(path), c.leftOnDisk.contains(folder))
                << c.title << ": " << std::string(path.begin(), path.end())
                << (c.leftOnDisk.contains(folder) ? " must remain" : " must not exist");
        // Where the product is in place and no product rollback remains, it must be the old
        // product itself.
        if (c.leftOnDisk.contains(Product) && !c.leftOnDisk.contains(ProductRollback)) {
            EXPECT_EQ(snapshotTree(locations.productFolder), oldProduct) << c.title << ": old product renamed back";
        }

        // What the stopped rollback left is put right by the next run.
        EXPECT_EQ(installFailure(locations), "installed") << c.title;
        expectExactlyTheNewInstallation(locations);
        EXPECT_TRUE(workingFolders(scratch).empty()) << c.title;
    }
}

TEST(InstallTransaction, FailedDeleteDuringTheCleanUpIsLoggedAndLeftToTheNextRun)
{
    ScratchFolder scratch;
    const InstallLocations locations = locationsIn(scratch);
    ASSERT_EQ(installFailure(locations), "installed");
    CapturedLog log(scratch);
    FailingFileOperations operations;
    operations.failAt(FailingFileOperations::RemoveFile, {3}); // after both run notes: the old product's first file
    EXPECT_EQ(installFailure(locations, [](std::uint32_t) {}, operations), "installed")
        << "after the swap the installation has succeeded, whatever the clean-up meets";
    expectExactlyTheNewInstallation(locations);
    const auto left = workingFolders(scratch);
    // Only the product's rollback folder remains, holding the refused file with the record and
    // marker.
    ASSERT_EQ(left.size(), 1u) << "the rollback folder with the file that could not be deleted stays";
    const std::wstring aside = scratch / (L"Program Files\\" + left[0]);
    EXPECT_EQ(folderNames(aside),
              (std::vector<std::wstring>{L"EULA.txt", L"elvara-installed-files.txt", L"install-marker.txt"}))
        << "the record and the marker stay with what could not be removed";
    const std::string text = log.text();
    const std::string stayed = wideToUtf8(aside + L"\\EULA.txt");
    // Error 5 is the ERROR_ACCESS_DENIED that the fake reports for a refused removal.
    EXPECT_NE(text.find("clean-up: could not be removed (Win32 error 5): " + stayed), std::string::npos) << text;
    EXPECT_NE(text.find("clean-up: left behind: " + stayed), std::string::npos) << text;

    ASSERT_EQ(installFailure(locations), "installed");
    EXPECT_TRUE(workingFolders(scratch).empty()) << "the next run's recovery removes what stayed";
    expectExactlyTheNewInstallation(locations);
}

TEST(InstallTransaction, RecoveryPutsBackOrClearsWhatKilledRunsLeft)
{
    ScratchFolder scratch;
    const InstallLocations locations = locationsIn(scratch);
    makeOldOwnInstallation(locations);
    writeFile(locations.productFolder + L"\\my-notes.txt", "a user's own file");
    const TreeSnapshot oldBundle = snapshotTree(locations.bundleFolder);
    const std::wstring vst3 = scratch / L"Common Files\\VST3";
    const std::wstring programFiles = scratch / L"Program Files";
    // Killed between the renames of a swap: the bundle moved aside, both staged, one cut short.
    ASSERT_TRUE(MoveFileExW(locations.bundleFolder.c_str(), (locations.bundleFolder + L".rollback-00112233445566ff").c_str(), 0));
    makeFolders(locations.bundleFolder + L".install-00112233445566ff\\Contents\\x86_64-win");
    writeFile(locations.bundleFolder + L".install-00112233445566ff\\Contents\\x86_64-win\\ElvaraSound.vst3", "MZ cut");
    // Its marker too: the beginning of the marker line is all that a kill let through.
    makeFolders(locations.bundleFolder + L".install-00112233445566ff\\Contents\\Resources");
    writeFile(locations.bundleFolder + L".install-00112233445566ff\\Contents\\Resources\\elvara-product.txt",
              "ElvaraSound-Liv");
    makeFolders(locations.productFolder + L".install-00112233445566ff");
    writeFile(locations.productFolder + L".install-00112233445566ff\\EULA.txt", "licence");
    // An older run killed during its clean-up: the user's file still aside, with package files.
    makeFolders(locations.productFolder + L".rollback-0123456789abcdef\\Presets");
    writeFile(locations.productFolder + L".rollback-0123456789abcdef\\Presets\\old.preset", "kept preset");
    writeFile(locations.productFolder + L".rollback-0123456789abcdef\\README.txt", "old read-me");
    // Look-alikes that are not provably ours stay as they are.
    const std::vector<std::wstring> foreign = {
        programFiles + L"\\ElvaraSound.rollback-AAAABBBBCCCCDDDD",
        programFiles + L"\\ElvaraSound.install-0123",
        programFiles + L"\\ElvaraSoundX.install-0123456789abcdef",
        vst3 + L"\\ElvaraSound.vst3.rollback-fedcba9876543210",
        vst3 + L"\\ElvaraSound.vst3.rollback-1234567890abcdef", // a rollback's marker is never cut short
    };
    // Each look-alike gets a read-me; two bundle look-alikes also get markers, one naming another
    // product and one cut short.
    for (const std::wstring& folder : foreign) {
        makeFolders(folder);
        writeFile(folder + L"\\README.txt", "someone else's");
    }
    makeFolders(foreign[3] + L"\\Contents\\Resources");
    writeFile(foreign[3] + L"\\Contents\\Resources\\elvara-product.txt", "Someone-Else\n");
    makeFolders(foreign[4] + L"\\Contents\\Resources");
    writeFile(foreign[4] + L"\\Contents\\Resources\\elvara-product.txt", "ElvaraSound-Liv");
    std::map<std::wstring, TreeSnapshot> foreignBefore;
    for (const std::wstring& folder : foreign) foreignBefore[folder] = snapshotTree(folder);

    // Called directly so its effect is seen apart from any install; every expectation below is on
    // what recovery alone did.
    recoverInterruptedRuns(shippedEntries(), locations);
    EXPECT_EQ(snapshotTree(locations.bundleFolder), oldBundle)
        << "a rollback folder whose install folder is missing is the previous installation, renamed back";
    EXPECT_EQ(readFile(locations.productFolder + L"\\Presets\\old.preset"), "kept preset")
        << "a user's file in a stale rollback folder moves into the product folder at its own path";
    EXPECT_EQ(readFile(locations.productFolder + L"\\my-notes.txt"), "a user's own file");
    for (const std::wstring& folder : foreign)
        EXPECT_EQ(snapshotTree(folder), foreignBefore[folder]) << std::string(folder.begin(), folder.end());
    std::vector<std::wstring> ours = workingFolders(scratch);
    // workingFolders yields bare names, so a name is dropped when a foreign path ends with it;
    // anything left is a working folder that recovery should have cleared.
    std::erase_if(ours, [&](const std::wstring& name) {
        return std::any_of(foreign.begin(), foreign.end(), [&](const std::wstring& f) { return f.ends_with(name); });
    });
    EXPECT_TRUE(ours.empty()) << std::string(ours.empty() ? "" : std::string(ours[0].begin(), ours[0].end()));

    // A full install after recovery keeps the carried preset and still leaves every look-alike as
    // it was.
    ASSERT_EQ(installFailure(locations), "installed");
    EXPECT_EQ(readFile(locations.productFolder + L"\\Presets\\old.preset"), "kept preset");
    for (const std::wstring& folder : foreign) EXPECT_EQ(snapshotTree(folder), foreignBefore[folder]);
}

TEST(InstallTransaction, AFileLinkInPlaceOfAPackageFileNeverReachesItsTarget)
{
    const auto linked = linkedInstallation();
    if (!linked) GTEST_SKIP() << "needs the link fixture of tests/harness/with-link-fixture.sh";
    const std::string decoy = readFile(linked->decoy);
    ASSERT_FALSE(decoy.empty());
    // Confirms the link leads to the decoy before anything runs, so an unchanged decoy afterwards
    // proves something.
    ASSERT_EQ(readFile(linked->productFolder + L"\\README.txt"), decoy) << "README.txt must lead to the decoy";
    ScratchFolder scratch;
    // The bundle goes to the scratch folder but the product is the fixture's installation, so the
    // reinstall's clean-up meets the linked read-me.
    const InstallLocations locations{locationsIn(scratch).bundleFolder, linked->productFolder};
    CapturedLog log(scratch);

    EXPECT_EQ(installFailure(locations), "installed") << "a link met by the clean-up must not fail the installation";
    EXPECT_EQ(readFile(linked->decoy), decoy) << "the reinstall's clean-up deleted the decoy through a link";
    expectExactlyTheNewInstallation(locations);
    const std::string text = log.text();
    // The clean-up logs the link it left in place instead of deleting through it.
    EXPECT_NE(text.find("carry: a link stays where it is: "), std::string::npos) << text;

    EXPECT_EQ(installFailure(locations), "installed"); // its recovery meets the link again
    EXPECT_EQ(readFile(linked->decoy), decoy) << "recovery deleted the decoy through a link";
    expectExactlyTheNewInstallation(locations);
}

TEST(InstallTransaction, AnyFailureBeforeTheCommitRestoresBothTrees)
{
    for (const bool overExisting : {false, true}) {
        // Calls 1 to 11 are the eleven progress reports, so a throw is tried at each of them once.
        for (std::uint32_t failingCall = 1; failingCall <= 11; ++failingCall) {
            ScratchFolder scratch;
            const InstallLocations locations = locationsIn(scratch);
            if (overExisting) makeOldOwnInstallation(locations);
            const TreeSnapshot before = snapshotTree(scratch.path());
            std::uint32_t calls = 0;
            const std::string result = installFailure(locations, [&](std::uint32_t) {
                if (++calls == failingCall) throw std::runtime_error("injected");
            });
            const std::string where = (overExisting ? "over an installation, call " : "fresh, call ") +
                                      std::to_string(failingCall);
            EXPECT_EQ(result, "injected") << where;
            // A throw at any of the first ten reports, up to 95, must restore the scratch folder
            // exactly; only the eleventh, at 100, comes after the commit.
            if (failingCall <= 10) {
                EXPECT_EQ(snapshotTree(scratch.path()), before) << where;
            } else {
                expectExactlyTheNewInstallation(locations); // committed at 95: the new installation stays
                EXPECT_TRUE(workingFolders(scratch).empty()) << where;
            }
        }
    }
}

TEST(InstallTransaction, StagingThatCannotBeCreatedChangesNothing)
{
    ScratchFolder scratch;
    const InstallLocations locations = locationsIn(scratch);
    // A file where the VST3 folder belongs makes creating the staging folders fail.
    removeTree(scratch / L"Common Files\\VST3");
    writeFile(scratch / L"Common Files\\VST3", "a file where the VST3 folder belongs");
    const TreeSnapshot before = snapshotTree(scratch.path());
    const std::string failure = installFailure(locations);
    EXPECT_TRUE(failure.starts_with("create_directories: ")) << failure;
    std::string folder(scratch.path().begin(), scratch.path().end());
    // The failure names that path in double quotes, as FilesystemFailure quotes paths.
    EXPECT_NE(failure.find(": \"" + folder + "\\Common Files\\VST3\""), std::string::npos)
        << failure;
    EXPECT_EQ(snapshotTree(scratch.path()), before);
}

TEST(InstallTransaction, RemovePackageFilesDeletesOnlyNamedFiles)
{
    ScratchFolder scratch;
    const InstallLocations locations = locationsIn(scratch);
    ASSERT_EQ(installFailure(locations), "installed");
    // A file that is not the package's, inside a package folder.
    writeFile(locations.bundleFolder + L"\\Contents\\x86_64-win\\foreign.dll", "x");
    EXPECT_TRUE(removePackageFiles(locations.bundleFolder, shippedEntries(), PackageTree::Bundle).empty())
        << "a folder kept for a file that is not ours is not a failure";
    EXPECT_TRUE(removePackageFiles(locations.productFolder, shippedEntries(), PackageTree::Product).empty());
    // The module is gone, but its folder stays for foreign.dll, and Contents with Resources stays
    // as its parents.
    EXPECT_EQ(folderNames(locations.bundleFolder), std::vector<std::wstring>{L"Contents"});
    EXPECT_EQ(folderNames(locations.bundleFolder + L"\\Contents"), (std::vector<std::wstring>{L"Resources", L"x86_64-win"}));
    EXPECT_EQ(folderNames(locations.bundleFolder + L"\\Contents\\Resources"),
              (std::vector<std::wstring>{L"elvara-installed-files.txt", L"elvara-product.txt"}))
        << "a folder that keeps a file keeps its record and marker";
    EXPECT_EQ(folderNames(locations.bundleFolder + L"\\Contents\\x86_64-win"),
              std::vector<std::wstring>{L"foreign.dll"});
    // The product folder held only package files, so it goes entirely.
    EXPECT_FALSE(pathExistsQuietly(locations.productFolder));
    EXPECT_TRUE(pathExistsQuietly(scratch / L"Common Files\\VST3")); // never removed
}

TEST(InstallTransaction, RemovePackageFilesReportsWhatItCouldNotRemove)
{
    ScratchFolder scratch;
    const InstallLocations locations = locationsIn(scratch);
    ASSERT_EQ(installFailure(locations), "installed");
    const std::wstring readMe = locations.productFolder + L"\\README.txt";
    // Read sharing only, so deleting README.txt meets a sharing violation.
    UniqueFile heldOpen(CreateFileW(readMe.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(heldOpen);
    const std::vector<LeftBehind> left =
        removePackageFiles(locations.productFolder, shippedEntries(), PackageTree::Product);
    ASSERT_EQ(left.size(), 1u) << "a file held open must be reported as left behind";
    EXPECT_EQ(left[0].path, readMe);
    EXPECT_EQ(left[0].outcome, RemovalOutcome::Refused);
    EXPECT_EQ(left[0].error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(folderNames(locations.productFolder),
              (std::vector<std::wstring>{L"README.txt", L"elvara-installed-files.txt", L"install-marker.txt"}))
        << "the record and the marker stay with what could not be removed";
    heldOpen.reset();
    // Once the handle is closed, the same call removes the rest, record and marker included, and
    // then the folder.
    EXPECT_TRUE(removePackageFiles(locations.productFolder, shippedEntries(), PackageTree::Product).empty());
    EXPECT_FALSE(pathExistsQuietly(locations.productFolder));
}

TEST(FilesystemFailures, TextCarriesOperationSystemDescriptionAndPaths)
{
    // The description carries no trailing newline, and a code the system has no text for yields
    // "unknown error".
    const std::string denied = systemErrorDescription(ERROR_ACCESS_DENIED);
    EXPECT_FALSE(denied.empty());
    EXPECT_NE(denied.back(), '\n');
    EXPECT_EQ(systemErrorDescription(0x2FFFFFFF), "unknown error");
    const FilesystemFailure one("exists", ERROR_ACCESS_DENIED, L"C:\\a b");
    // Text format: operation, system description, then each path in double quotes, with a second
    // path after a comma.
    EXPECT_STREQ(one.what(), ("exists: " + denied + ": \"C:\\a b\"").c_str());
    const FilesystemFailure two("rename", ERROR_ACCESS_DENIED, L"C:\\x", L"C:\\y");
    EXPECT_STREQ(two.what(), ("rename: " + denied + ": \"C:\\x\", \"C:\\y\"").c_str());
    EXPECT_EQ(two.errorCode(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}
