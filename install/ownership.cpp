/*
 * Decides which files under an install or working folder belong to this installer, and reads and
 * writes the three small files that prove it: the marker, the install record and the run note.
 * TreeOwnership::judged lists the tree's expected files, keyed by relativePathKey, from the
 * folder's own install record when one parses, otherwise from the running package, and then adds
 * the three proof files. Each entry's verdict is worked out on the first isOurs call and kept
 * until rejudged gives a copy with every verdict cleared. Under Proof::Bytes a listed file counts
 * only when its recorded size and SHA-256 match, while Proof::Name only asks for a plain file at
 * the name. Working folders are named from the install folder's leaf, an infix and a run token;
 * the run note starts with that token and gains a "carried" line for each item moved, so that an
 * unfinished run can be traced.
 */
#include "install/ownership.h"

#include "base/file_identity.h"
#include "base/path_text.h"
#include "base/product.h"
#include "base/unique_handle.h"
#include "install/entry_inspection.h"
#include "install/folder_survey.h"
#include "install/in_use.h"
#include "install/path_safety.h"
#include "install/recorded_bytes.h"
#include "install/run_token.h"
#include "install/verified_removal.h"
#include "package/crypto.h"
#include "package/text.h"

#include <algorithm>
#include <cstring>

namespace elvara {

namespace {

// A working folder's name is the install folder's leaf, one of these two infixes, then the run
// token; workingFolderPath builds names with them and parseWorkingFolderName reads names with the
// same pair.
constexpr std::wstring_view stagingInfix = L".install-";
constexpr std::wstring_view rollbackInfix = L".rollback-";

// Package names use '/', while paths on the disk use '\'; every relative path is back-slashed here
// before it is joined to a root or compared by its spelling.
std::wstring backslashed(std::wstring relative)
{
    std::replace(relative.begin(), relative.end(), L'/', L'\\');
    return relative;
}

std::string_view recordName(PackageTree tree) noexcept
{
    return tree == PackageTree::Bundle ? package_format::bundleRecordName : package_format::productRecordName;
}

std::string_view runNoteName(PackageTree tree) noexcept
{
    return tree == PackageTree::Bundle ? package_format::bundleRunNoteName : package_format::productRunNoteName;
}

constexpr std::string_view runNoteHeader = "ElvaraSound run ";
constexpr std::string_view carriedPrefix = "carried ";
// 16u << 20 is 16 MiB: readSmallFile refuses a longer note rather than reading all of it into
// memory.
constexpr std::size_t maximumRunNoteSize = 16u << 20;

std::string_view markerName(PackageTree tree) noexcept
{
    return tree == PackageTree::Bundle ? package_format::bundleMarkerName : package_format::productMarkerName;
}

// The file's bytes compared with an expected size and digest, through a handle that
// does not follow links.
bool matches(const std::wstring& path, const RecordedFile& expected) noexcept
{
    // The function is noexcept, so any exception from the path text or the byte check counts as a
    // mismatch rather than escaping.
    try {
        // A link or folder at the name never matches, whatever it points at, so a redirected entry
        // is never counted as a package file.
        if (inspectEntry(path) != EntryKind::File) return false;
        UniqueFile file(CreateFileW(extendedLengthPath(path).c_str(), GENERIC_READ, shareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        // A holder that shares nothing hides the bytes: the file stays the expected one,
        // and whoever removes or moves it meets the holder and says so; nothing is
        // deleted without its bytes read again through the deleting handle.
        if (!file && meansInUse(GetLastError())) return true;
        return file && holdsRecordedBytes(file.get(), expected);
    } catch (...) {
        return false;
    }
}

// A file's whole content, read without following a link; nothing when it is not a
// plain file, is empty, or is longer than maximum.
std::optional<std::string> readSmallFile(const std::wstring& path, std::size_t maximum)
{
    // Rejects both a size of zero and a size above the maximum, so an empty record or run note is
    // never handed to a parser.
    if (inspectEntry(path) != EntryKind::File) return std::nullopt;
    UniqueFile file(CreateFileW(extendedLengthPath(path).c_str(), GENERIC_READ, shareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    LARGE_INTEGER size{};
    if (!file || !GetFileSizeEx(file.get(), &size) || size.QuadPart <= 0 ||
        size.QuadPart > static_cast<LONGLONG>(maximum))
        return std::nullopt;
    std::string text(static_cast<std::size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    // The file is read in one call; a short read, such as a file that shrank after its size was
    // taken, gives nothing rather than partial text.
    if (!ReadFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &read, nullptr) || read != text.size())
        return std::nullopt;
    return text;
}

// True when everything below folder is a real folder or one of the allowed files. A
// folder that cannot be walked holds something unknown: `stop` then says where and why.
bool holdsOnly(const std::wstring& folder, const std::vector<std::wstring>& allowed,
               std::optional<SurveyStop>* stop = nullptr)
{
    // A missing folder, a plain file or a link at the folder's path is never counted as holding
    // only the allowed files.
    if (inspectEntry(folder) != EntryKind::Folder) return false;
    FolderSurvey survey = surveyFolder(folder);
    // The survey's stop is passed to the caller only when the caller asked for it; in every case
    // the answer is false.
    if (survey.stop) {
        if (stop) *stop = std::move(survey.stop);
        return false;
    }
    // By exact spelling (both are the folder's path and a relative one): where the disk
    // tells letter case apart, a file beside the proof in other letter case is the user's.
    return std::all_of(survey.entries.begin(), survey.entries.end(), [&](const SurveyedEntry& entry) {
        // Folders are accepted at any depth, so a tree of empty folders qualifies; with an empty
        // allowed list this is exactly the holdsNoFiles test.
        return entry.kind == EntryKind::Folder ||
               (entry.kind == EntryKind::File && std::find(allowed.begin(), allowed.end(), entry.path) != allowed.end());
    });
}

} // namespace

std::wstring packageFilePath(const std::wstring& root, std::string_view packageName)
{
    // Turns a package name such as "a/b.txt" into the path of that entry under root, with its tree
    // prefix removed and '\' as the separator.
    return appendPath(root, backslashed(treeRelativePath(packageName)));
}

std::wstring markerRelativePath(PackageTree tree) { return backslashed(treeRelativePath(markerName(tree))); }

std::wstring markerPath(const std::wstring& root, PackageTree tree) { return appendPath(root, markerRelativePath(tree)); }

std::wstring installRecordRelativePath(PackageTree tree) { return backslashed(treeRelativePath(recordName(tree))); }

std::wstring installRecordPath(const std::wstring& root, PackageTree tree)
{
    return appendPath(root, installRecordRelativePath(tree));
}

std::wstring runNoteRelativePath(PackageTree tree) { return backslashed(treeRelativePath(runNoteName(tree))); }

std::wstring runNotePath(const std::wstring& root, PackageTree tree) { return appendPath(root, runNoteRelativePath(tree)); }

bool isProofOfOwnership(PackageTree tree, const std::wstring& relative)
{
    // The comparison goes through relativePathKey, unlike holdsOnly's exact spelling, so any name
    // that maps to the same key as a proof file is recognized as one.
    const std::wstring key = relativePathKey(relative);
    return key == relativePathKey(markerRelativePath(tree)) || key == relativePathKey(installRecordRelativePath(tree)) ||
           key == relativePathKey(runNoteRelativePath(tree));
}

MarkerState readMarker(const std::wstring& path) noexcept
{
    // The outcomes are: Absent; Foreign for a link, a folder, an oversized file or different
    // bytes; InUse or Unreadable together with the system error; CutShort for a leading part of
    // the line; and Exact for the whole line.
    const EntryKind kind = inspectEntry(path);
    if (kind == EntryKind::Absent) return {MarkerCheck::Absent};
    if (kind == EntryKind::Link || kind == EntryKind::Folder) return {MarkerCheck::Foreign};
    UniqueFile marker(CreateFileW(extendedLengthPath(path).c_str(), GENERIC_READ, shareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!marker) {
        const DWORD error = GetLastError();
        return {meansInUse(error) ? MarkerCheck::InUse : MarkerCheck::Unreadable, error};
    }
    // Only a file no longer than the marker line can match, so nothing longer is read.
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(marker.get(), &size)) return {MarkerCheck::Unreadable, GetLastError()};
    // The size is checked against the line's length before anything is read, so at most that many
    // bytes are ever read from the file.
    if (size.QuadPart < 0 || size.QuadPart > static_cast<LONGLONG>(ownershipMarkerLine.size()))
        return {MarkerCheck::Foreign};
    char content[64] = {};
    DWORD read = 0;
    if (!ReadFile(marker.get(), content, static_cast<DWORD>(size.QuadPart), &read, nullptr)) {
        const DWORD error = GetLastError();
        return {meansInUse(error) ? MarkerCheck::InUse : MarkerCheck::Unreadable, error};
    }
    // A file holding only the first part of the line, as a killed write may leave it, passes this
    // memcmp and is reported as CutShort, not Exact.
    if (read != static_cast<DWORD>(size.QuadPart) || std::memcmp(content, ownershipMarkerLine.data(), read) != 0)
        return {MarkerCheck::Foreign};
    return {read == ownershipMarkerLine.size() ? MarkerCheck::Exact : MarkerCheck::CutShort};
}

bool isOwnedFolder(const std::wstring& folder, PackageTree tree)
{
    const std::wstring marker = markerPath(folder, tree);
    // The path is checked before it is read, and only an Exact marker counts: a CutShort, InUse or
    // Unreadable marker leaves the folder judged as not ours.
    ensureSafeInstallPath(marker);
    return readMarker(marker).check == MarkerCheck::Exact;
}

InstallRecord installRecordOf(const std::vector<PackageEntry>& entries, PackageTree tree)
{
    // The version is this program's version, and no kept-beside names are added here; those are
    // added by the caller once the carry has named them.
    InstallRecord record{std::string(product::version), {}};
    for (const PackageEntry& entry : entries) {
        if (treeOf(entry.name) != tree) continue;
        RecordedFile file{entry.name, entry.size, {}};
        // Taking the std::min of the two lengths copies only what fits, so a digest of any other
        // length cannot overrun the record's 32 bytes.
        std::copy_n(entry.sha256.begin(), std::min(entry.sha256.size(), file.sha256.size()), file.sha256.begin());
        record.files.push_back(std::move(file));
    }
    return record;
}

InstallRecord runningPackageRecord(const std::vector<PackageEntry>& entries)
{
    // Both trees are placed in one list, bundle first; judged later keeps only the entries whose
    // treeOf matches the tree being judged.
    InstallRecord record = installRecordOf(entries, PackageTree::Bundle);
    InstallRecord product = installRecordOf(entries, PackageTree::Product);
    record.files.insert(record.files.end(), product.files.begin(), product.files.end());
    return record;
}

std::optional<InstallRecord> readInstallRecord(const std::wstring& root, PackageTree tree) noexcept
{
    try {
        const std::wstring path = installRecordPath(root, tree);
        const std::optional<std::string> text = readSmallFile(path, maximumRecordSize);
        if (!text) return std::nullopt;
        std::optional<InstallRecord> record = parseInstallRecord(*text);
        // A record that names any file or kept item belonging to the other tree is dropped as a
        // whole, exactly as if it did not parse.
        if (record && (std::any_of(record->files.begin(), record->files.end(),
                                   [tree](const RecordedFile& file) { return treeOf(file.name) != tree; }) ||
                       std::any_of(record->keptBeside.begin(), record->keptBeside.end(),
                                   [tree](const KeptBesideName& kept) { return treeOf(kept.own) != tree; })))
            return std::nullopt;
        return record;
    } catch (...) {
        return std::nullopt;
    }
}

bool holdsNoFiles(const std::wstring& folder) noexcept
{
    try {
        return holdsOnly(folder, {});
    } catch (...) {
        return false;
    }
}

TreeOwnership TreeOwnership::judged(std::wstring root, PackageTree tree, const InstallRecord& runningPackage,
                                    Proof proof)
{
    TreeOwnership ownership(std::move(root), tree, proof);
    // The record is read from the folder being judged, not from the running package, so an earlier
    // version's folder is judged by the list that version wrote.
    const std::optional<InstallRecord> record = readInstallRecord(ownership.root_, tree);
    ownership.hasRecord_ = record.has_value();
    if (record)
        for (const KeptBesideName& kept : record->keptBeside)
            ownership.keptBeside_.push_back({treeRelativePath(kept.own), treeRelativePath(kept.present)});
    // When a record parses, its files replace the running package's, so the files an earlier
    // install wrote are checked against their own recorded sizes and digests.
    for (const RecordedFile& file : (record ? *record : runningPackage).files)
        if (treeOf(file.name) == tree) ownership.list(file.name, Check::Bytes, file);
    // The record and the run note themselves, by what they hold: a user's file may
    // bear their names.
    ownership.list(recordName(tree), Check::Record, std::nullopt);
    // These entries are listed after the files, and list overwrites any entry with the same key,
    // so a package file at a proof name is judged as proof.
    ownership.list(runNoteName(tree), Check::RunNote, std::nullopt);
    ownership.list(markerName(tree), Check::Marker, std::nullopt);
    return ownership;
}

TreeOwnership TreeOwnership::installedIn(std::wstring root, PackageTree tree, const InstallRecord& runningPackage)
{
    return judged(std::move(root), tree, runningPackage, Proof::Bytes);
}

TreeOwnership TreeOwnership::stagedIn(std::wstring root, PackageTree tree, const InstallRecord& runningPackage)
{
    return judged(std::move(root), tree, runningPackage, Proof::Name);
}

void TreeOwnership::list(std::string_view packageName, Check check, std::optional<RecordedFile> expected)
{
    const std::wstring relative = treeRelativePath(packageName);
    // Listing a name again replaces the earlier entry and clears its verdict, so the last call for
    // any key decides how that key is checked.
    listed_[relativePathKey(relative)] = Listed{relative, check, std::move(expected), std::nullopt};
}

bool TreeOwnership::isOurs(const std::wstring& relative) const
{
    const auto found = listed_.find(relativePathKey(relative));
    if (found == listed_.end()) return false;
    const Listed& listed = found->second;
    // Only at the spelling it was written under: where the disk tells letter case apart,
    // the name in other letter case is another entry, whose bytes nobody checked.
    if (backslashed(listed.relative) != backslashed(relative)) return false;
    // The check runs at most once for each entry; later calls return the cached verdict until
    // rejudged makes a copy with every verdict cleared.
    if (!listed.verdict) {
        const std::wstring path = appendPath(root_, listed.relative);
        // Under Proof::Name, which stagedIn uses for a folder the run itself wrote, every entry
        // counts when a plain file stands at its name, without reading any bytes.
        const Check check = proof_ == Proof::Bytes ? listed.check : Check::Exists;
        switch (check) {
        case Check::Bytes:
            listed.verdict = listed.expected && matches(path, *listed.expected);
            break;
        case Check::Record:
            // Without a tree, the record and the run note never count as ours.
            listed.verdict = tree_ && readInstallRecord(root_, *tree_).has_value();
            break;
        case Check::RunNote:
            listed.verdict = tree_ && readRunNote(root_, *tree_).has_value();
            break;
        case Check::Marker:
            listed.verdict = readMarker(path).check == MarkerCheck::Exact;
            break;
        case Check::Exists:
            listed.verdict = inspectEntry(path) == EntryKind::File;
            break;
        }
    }
    return *listed.verdict;
}

TreeOwnership TreeOwnership::rejudged() const
{
    // Gives a copy with every verdict cleared, so the files are checked again on their next isOurs
    // call.
    TreeOwnership fresh = *this;
    for (auto& [key, listed] : fresh.listed_) listed.verdict.reset();
    return fresh;
}

const RecordedFile* TreeOwnership::expectedBytes(const std::wstring& relative) const
{
    const auto found = listed_.find(relativePathKey(relative));
    // Only byte-checked entries under Proof::Bytes have expected bytes; the proof files and every
    // staged judgement give null.
    if (proof_ != Proof::Bytes || found == listed_.end() || found->second.check != Check::Bytes) return nullptr;
    return found->second.expected ? &*found->second.expected : nullptr;
}

std::vector<std::wstring> TreeOwnership::ownedProof() const
{
    std::vector<std::wstring> proof;
    if (!tree_) return proof;
    // The marker last: a folder that a kill leaves with the marker alone still holds
    // nothing of anyone's.
    for (const std::wstring& relative :
         {runNoteRelativePath(*tree_), installRecordRelativePath(*tree_), markerRelativePath(*tree_)})
        if (isOurs(relative)) proof.push_back(appendPath(root_, relative));
    return proof;
}

bool TreeOwnership::listsAnythingBelow(const std::wstring& relativeFolder) const
{
    // Listed keys form an ordered map, so lower_bound finds the smallest key that is not below
    // "dir\"; that key either starts with the prefix or none does. For example, "Presets\a.txt"
    // counts for "Presets", while "Presets2\b" fails the starts_with test.
    const std::wstring prefix = relativePathKey(relativeFolder) + L'\\';
    const auto next = listed_.lower_bound(prefix);
    return next != listed_.end() && next->first.starts_with(prefix);
}

bool TreeOwnership::lists(const std::wstring& relative) const { return listed_.contains(relativePathKey(relative)); }

std::vector<std::wstring> TreeOwnership::listedFiles() const
{
    std::vector<std::wstring> files;
    // Gives every listed name, without checking whether any of them is actually ours.
    for (const auto& [key, listed] : listed_) files.push_back(backslashed(listed.relative));
    return files;
}

std::vector<std::wstring> TreeOwnership::ownedFiles() const
{
    std::vector<std::wstring> owned;
    for (const auto& [key, listed] : listed_)
        if (isOurs(listed.relative)) owned.push_back(backslashed(listed.relative));
    return owned;
}

bool holdsOnlyItsProof(const TreeOwnership& ours) noexcept
{
    try {
        // The folder may hold sub-folders and only those proof files that isOurs accepts; anything
        // else, or any exception, gives false.
        return holdsOnly(ours.root(), ours.ownedProof());
    } catch (...) {
        return false;
    }
}

std::optional<ProofLeft> removeProofWhenAlone(const TreeOwnership& ours, FileOperations& operations)
{
    const std::wstring& root = ours.root();
    std::vector<std::wstring> proof;
    try {
        // The proof is taken before the survey, so only proof files judged ours are allowed to
        // stand beside each other in the folder.
        proof = ours.ownedProof();
        std::optional<SurveyStop> stop;
        // A folder holding anything more than its proof is left untouched, and also gives nothing;
        // only a survey stop reports where and why.
        if (!holdsOnly(root, proof, &stop))
            return stop ? std::optional(ProofLeft{root, {RemovalOutcome::Refused, stop->error}}) : std::nullopt;
    } catch (const FilesystemFailure& failure) {
        return ProofLeft{root, {RemovalOutcome::Refused, failure.errorCode()}};
    } catch (...) {
        return ProofLeft{root, {RemovalOutcome::Refused, ERROR_OUTOFMEMORY}};
    }
    // Files are removed in ownedProof's order, with the marker last; a file that is already Absent
    // counts as done, so a later pass can finish the job.
    for (const std::wstring& file : proof) {
        const RemovalResult result = operations.removeFile(file);
        if (result.outcome != RemovalOutcome::Removed && result.outcome != RemovalOutcome::Absent)
            return ProofLeft{file, result};
    }
    // Once the proof files are gone, the folder and its empty sub-folders are removed; a folder
    // that stays is reported with its error.
    if (const std::optional<FolderLeft> left = removeEmptyTree(root, operations))
        return ProofLeft{left->path, {RemovalOutcome::Refused, left->error}};
    return std::nullopt;
}

std::wstring workingFolderPath(const std::wstring& installFolder, PackageTree tree, WorkingKind kind,
                               std::wstring_view token)
{
    // For example, a bundle folder P\V\B gives P\B.install-<token>, one level above the install
    // folder's own parent, while a product folder P\B gives P\B.rollback-<token> beside itself.
    return appendPath(workingFolderParents(installFolder, tree).front(),
                      leafOf(installFolder) + std::wstring(kind == WorkingKind::Staging ? stagingInfix : rollbackInfix) +
                          std::wstring(token));
}

std::vector<std::wstring> workingFolderParents(const std::wstring& installFolder, PackageTree tree)
{
    // The bundle has two candidate parents, with the one used for new working folders first, so a
    // search can look for working folders in both places.
    const std::wstring beside = parentPath(installFolder);
    if (tree == PackageTree::Product) return {beside};
    return {parentPath(beside), beside};
}

std::optional<WorkingName> parseWorkingFolderName(const std::wstring& installFolder, std::wstring_view name) noexcept
{
    try {
        const std::wstring leaf = leafOf(installFolder);
        // An empty leaf gives nothing, so a root folder's path never matches any name.
        if (leaf.empty() || !name.starts_with(leaf)) return std::nullopt;
        const std::wstring_view rest = name.substr(leaf.size());
        // The rest of the name must be one infix followed by a whole token that isRunToken
        // accepts; any other suffix gives nothing.
        for (const auto& [infix, kind] : {std::pair{stagingInfix, WorkingKind::Staging},
                                          std::pair{rollbackInfix, WorkingKind::Rollback}})
            if (rest.starts_with(infix) && isRunToken(rest.substr(infix.size())))
                return WorkingName{kind, std::wstring(rest.substr(infix.size()))};
    } catch (...) {
    }
    return std::nullopt;
}

void startRunNote(const std::wstring& root, PackageTree tree, std::wstring_view token)
{
    const std::wstring path = runNotePath(root, tree);
    createDirectories(parentPath(path));
    // CREATE_NEW fails when a note already exists, so a note is never overwritten, and the failure
    // is raised as a "write" FilesystemFailure.
    UniqueFile note(CreateFileW(extendedLengthPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!note) throw FilesystemFailure("write", GetLastError(), path);
    // The first line is the header followed by the token; readRunNote takes the note's token from
    // exactly this line.
    const std::string text = std::string(runNoteHeader) + wideToUtf8(std::wstring(token)) + "\n";
    DWORD written = 0;
    if (!WriteFile(note.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size() || !FlushFileBuffers(note.get()))
        throw FilesystemFailure("write", GetLastError(), path);
}

bool noteCarried(const std::wstring& root, PackageTree tree, const CarriedName& item) noexcept
{
    try {
        const std::wstring path = runNotePath(root, tree);
        // Only an existing plain file is appended to, so a missing note is never created here, and
        // every failure gives false because the function is noexcept.
        if (inspectEntry(path) != EntryKind::File) return false;
        UniqueFile note(CreateFileW(extendedLengthPath(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        // The line has the form "carried <name in staging><tab><own name>", written with
        // FILE_APPEND_DATA so that it always lands at the end of the note.
        const std::string line =
            std::string(carriedPrefix) + wideToUtf8(item.inStaging) + "\t" + wideToUtf8(item.own) + "\n";
        DWORD written = 0;
        return note && WriteFile(note.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
               written == line.size() && FlushFileBuffers(note.get());
    } catch (...) {
        return false;
    }
}

std::optional<RunNote> readRunNote(const std::wstring& root, PackageTree tree) noexcept
{
    try {
        const std::wstring path = runNotePath(root, tree);
        const std::optional<std::string> read = readSmallFile(path, maximumRunNoteSize);
        if (!read) return std::nullopt;
        const std::string& text = *read;
        RunNote note;
        // Only whole lines count: a kill may cut the last one short.
        for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string_view line = std::string_view(text).substr(start, end - start);
            if (start == 0) {
                // A first line without the header or without a valid token rejects the whole note.
                if (!line.starts_with(runNoteHeader)) return std::nullopt;
                note.token = utf8ToWide(line.substr(runNoteHeader.size()));
                if (!isRunToken(note.token)) return std::nullopt;
                continue;
            }
            const std::size_t tab = line.find('\t');
            // Other lines that lack the "carried " prefix or a tab are skipped rather than
            // rejecting the note.
            if (!line.starts_with(carriedPrefix) || tab == std::string_view::npos) continue;
            note.carried.push_back({utf8ToWide(line.substr(carriedPrefix.size(), tab - carriedPrefix.size())),
                                    utf8ToWide(line.substr(tab + 1))});
        }
        // A note cut short before its first '\n' has no complete header line, so its token stays
        // empty and the note gives nothing.
        if (note.token.empty()) return std::nullopt;
        return note;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace elvara
