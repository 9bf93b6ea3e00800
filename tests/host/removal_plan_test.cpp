// The uninstaller's decisions as values: from the survey of both folders to the steps
// it takes, without a disk.
#include "uninstaller/removal_plan.h"

#include <gtest/gtest.h>

using namespace elvara;

namespace {

using Action = RemovalStep::Action;
using Gate = RemovalStep::Gate;

// Only values are compared, so these paths need not exist; every path below is built from the two
// roots, and each step of an expected plan names one of them.
const std::wstring bundle = L"C:\\VST3\\ElvaraSound.vst3";
const std::wstring product = L"C:\\Apps\\ElvaraSound";
const std::wstring module = bundle + L"\\Contents\\x86_64-win\\ElvaraSound.vst3";
const std::wstring bundleMarker = bundle + L"\\Contents\\Resources\\elvara-product.txt";
const std::wstring readMe = product + L"\\README.txt";
const std::wstring productMarker = product + L"\\install-marker.txt";
const std::wstring uninstaller = product + L"\\Uninstall.exe";

// Both folders as an installation leaves them, with its entry.
RemovalFacts installed()
{
    RemovalFacts facts;
    // The bundle lists its module as an Other file and its marker as Proof, and its folders from
    // the deepest up to the bundle root itself; the trailing two lists, the user's items and the
    // names to take back, start empty and the cases below fill them.
    facts.bundle = {bundle, true, false,
                    {{module, PackageFileRole::Other}, {bundleMarker, PackageFileRole::Proof}},
                    {bundle + L"\\Contents\\x86_64-win", bundle + L"\\Contents\\Resources", bundle + L"\\Contents", bundle},
                    {}, {}};
    // The product holds the read-me, the proof and the uninstaller's own file under its own role;
    // its only folder is the product root.
    facts.product = {product, true, false,
                     {{readMe, PackageFileRole::Other}, {productMarker, PackageFileRole::Proof},
                      {uninstaller, PackageFileRole::Uninstaller}},
                     {product}, {}, {}};
    // The uninstaller named here is the same file the product lists with the Uninstaller role, and
    // the entry exists, so the expected plans end by removing it.
    facts.uninstaller = uninstaller;
    facts.entryPresent = true;
    return facts;
}

// The prefix shared by the first five cases: only Other files get a RemoveFile step, because proof
// and uninstaller are removed later by their own actions; each tree's files come before its
// emptied folders, the bundle before the product, then both checks, all gated Always.
std::vector<RemovalStep> packageFilesThenChecks()
{
    return {{Action::RemoveFile, Gate::Always, RemovalTree::Bundle, module},
            {Action::RemoveEmptiedFolders, Gate::Always, RemovalTree::Bundle},
            {Action::RemoveFile, Gate::Always, RemovalTree::Product, readMe},
            {Action::RemoveEmptiedFolders, Gate::Always, RemovalTree::Product},
            {Action::CheckNothingLeft, Gate::Always, RemovalTree::Bundle},
            {Action::CheckNothingLeft, Gate::Always, RemovalTree::Product}};
}

// Takes the prefix by value, so each case extends its own copy.
std::vector<RemovalStep> followedBy(std::vector<RemovalStep> steps, const std::vector<RemovalStep>& more)
{
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

} // namespace

// Each case compares the whole step list with ==, so order, gates, trees and paths must all match,
// as well as the kept list and whether the product folder stays.
TEST(RemovalPlan, TheMainStatesGiveTheirPlans)
{
    struct Case {
        const char* title;
        RemovalFacts facts;
        std::vector<RemovalStep> steps;
        std::vector<std::wstring> kept;
        bool productFolderKept;
    };
    // When the installed copy runs, the expected plan replaces the folder check, own file, product
    // proof and entry with RemoveEntry then LeaveToCopy, both gated WhileAllWent.
    RemovalFacts fromInstalledApps = installed();
    fromInstalledApps.runsInstalledCopy = true;
    RemovalFacts withUsersFile = installed();
    withUsersFile.product.userItems = {product + L"\\My notes.txt"};
    RemovalFacts bundleWithUsersPresets = installed();
    bundleWithUsersPresets.bundle.userItems = {bundle + L"\\Contents\\Resources\\Mine.fxp"};
    RemovalFacts keptBeside = installed();
    keptBeside.product.userItems = {product + L"\\README (yours).txt"};
    keptBeside.product.namesToTakeBack = {{product + L"\\README (yours).txt", readMe}};
    // Only a bundle with no files and two folders, and no entry: the expected plan holds just
    // folder removals, the checks and the bundle proof.
    RemovalFacts emptyFolders;
    emptyFolders.bundle = {bundle, true, true, {}, {bundle + L"\\Contents", bundle}, {}, {}};
    emptyFolders.uninstaller = uninstaller;

    const RemovalStep bundleProof{Action::RemoveProofAndFolder, Gate::WhileAllWent, RemovalTree::Bundle};
    // The uninstaller's own file goes only once its folder can go too.
    const RemovalStep folderFree{Action::CheckFolderCanGo, Gate::WhileAllWent, RemovalTree::Product};
    // ownFile waits on the folderFree check just before it; when the product folder is kept there
    // is no such check, so the kept-folder variant is gated WhileAllWent instead.
    const RemovalStep ownFile{Action::RemoveUninstaller, Gate::AfterThePreviousStep, RemovalTree::Product, uninstaller};
    const RemovalStep ownFileInAKeptFolder{Action::RemoveUninstaller, Gate::WhileAllWent, RemovalTree::Product,
                                           uninstaller};
    const RemovalStep productProof{Action::RemoveProofAndFolder, Gate::AfterThePreviousStep, RemovalTree::Product};
    // Once the uninstaller's own file is gone, the entry that names it goes too.
    const RemovalStep entry{Action::RemoveEntry, Gate::OnceTheUninstallerWent};
    // Where a user's item stays, its folder loses its proof step, and for the product also the
    // folder check; kept lists those items, and only a kept product folder sets productFolderKept.
    const Case cases[] = {
        {"run from elsewhere: everything, the entry last", installed(),
         followedBy(packageFilesThenChecks(), {bundleProof, folderFree, ownFile, productProof, entry}), {}, false},
        {"the installed copy: its own file and folder are left to its copy, after the entry", fromInstalledApps,
         followedBy(packageFilesThenChecks(),
                    {bundleProof, {Action::RemoveEntry, Gate::WhileAllWent}, {Action::LeaveToCopy, Gate::WhileAllWent}}),
         {},
         false},
        {"a user's file keeps the product folder and its proof", withUsersFile,
         followedBy(packageFilesThenChecks(), {bundleProof, ownFileInAKeptFolder, entry}), {product + L"\\My notes.txt"},
         true},
        {"a user's preset keeps the bundle and its proof", bundleWithUsersPresets,
         followedBy(packageFilesThenChecks(), {folderFree, ownFile, productProof, entry}),
         {bundle + L"\\Contents\\Resources\\Mine.fxp"}, false},
        {"an item kept beside takes its own name back before the checks", keptBeside,
         [&] {
             std::vector<RemovalStep> steps = packageFilesThenChecks();
             // Index 4 is the first CheckNothingLeft (0 module, 1 bundle folders, 2 read-me, 3
             // product folders), so the name is taken back after both trees are cleared and before
             // any check; kept then reports the read-me name it returns to.
             steps.insert(steps.begin() + 4, {Action::TakeNameBack, Gate::Always, RemovalTree::Product,
                                              product + L"\\README (yours).txt", readMe});
             return followedBy(steps, {bundleProof, ownFileInAKeptFolder, entry});
         }(),
         {readMe}, true},
        {"a tree of empty folders is nobody's: it goes", emptyFolders,
         {{Action::RemoveEmptiedFolders, Gate::Always, RemovalTree::Bundle},
          {Action::RemoveEmptiedFolders, Gate::Always, RemovalTree::Product},
          {Action::CheckNothingLeft, Gate::Always, RemovalTree::Bundle},
          {Action::CheckNothingLeft, Gate::Always, RemovalTree::Product},
          bundleProof},
         {}, false},
    };
    for (const Case& c : cases) {
        const RemovalPlan plan = planRemoval(c.facts);
        EXPECT_EQ(plan.steps, c.steps) << c.title;
        EXPECT_EQ(plan.kept, c.kept) << c.title;
        EXPECT_EQ(plan.productFolderKept, c.productFolderKept) << c.title;
    }
}

// Plans that change nothing on disk still report what they keep.
TEST(RemovalPlan, NothingToRemoveChangesNothing)
{
    struct Case {
        const char* title;
        RemovalFacts facts;
        std::vector<std::wstring> kept;
    };
    // What an uninstall leaves: the folder that keeps the user's file keeps its proof.
    RemovalFacts keptByAnEarlierUninstall;
    // Left with only its proof, its root and the user's file, the product has no package file to
    // remove.
    keptByAnEarlierUninstall.product = {product, true, false, {{productMarker, PackageFileRole::Proof}}, {product},
                                        {product + L"\\My notes.txt"}, {}};
    // Its name is not taken back when nothing else is removed.
    keptByAnEarlierUninstall.product.namesToTakeBack = {{product + L"\\My notes.txt", product + L"\\Notes.txt"}};
    // The installed copy with only its own file and the proof beside it: its copy's job.
    RemovalFacts onlyTheRunningCopy;
    // Only the proof and the running uninstaller's own file; with runsInstalledCopy set, even this
    // counts as nothing to remove.
    onlyTheRunningCopy.product = {product, true, false,
                                  {{productMarker, PackageFileRole::Proof}, {uninstaller, PackageFileRole::Uninstaller}},
                                  {product}, {}, {}};
    onlyTheRunningCopy.runsInstalledCopy = true;
    const Case cases[] = {
        {"no folder and no entry", RemovalFacts{}, {}},
        {"the proof beside the user's file", keptByAnEarlierUninstall, {product + L"\\My notes.txt"}},
        {"the running copy and its proof", onlyTheRunningCopy, {}},
    };
    for (const Case& c : cases) {
        const RemovalPlan plan = planRemoval(c.facts);
        EXPECT_TRUE(plan.nothingToRemove()) << c.title;
        EXPECT_EQ(plan.kept, c.kept) << c.title;
    }
    // Default facts plus an entry: the entry alone makes the plan do something.
    RemovalFacts entryOnly;
    entryOnly.entryPresent = true;
    EXPECT_FALSE(planRemoval(entryOnly).nothingToRemove()) << "an entry that leads nowhere goes";
}
