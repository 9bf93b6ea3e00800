#include "removal_plan.h"

#include <algorithm>
#include <utility>

namespace elvara {

namespace {

using Action = RemovalStep::Action;
using Gate = RemovalStep::Gate;

// Whether the tree holds anything that this run would remove. A folder that keeps
// anything keeps its proof; the running uninstaller's own file is its copy's.
bool holdsWork(const SurveyedTree& tree, bool runsInstalledCopy)
{
    if (tree.present && tree.holdsNoFiles) return true; // an empty folder is nobody's: it goes
    const auto isRunning = [&](const FoundPackageFile& file) {
        return runsInstalledCopy && file.role == PackageFileRole::Uninstaller;
    };
    const bool runsInside = std::any_of(tree.packageFiles.begin(), tree.packageFiles.end(), isRunning);
    return std::any_of(tree.packageFiles.begin(), tree.packageFiles.end(), [&](const FoundPackageFile& file) {
        if (isRunning(file)) return false;
        return file.role != PackageFileRole::Proof || (tree.userItems.empty() && !runsInside);
    });
}

std::vector<std::wstring> keptItems(const SurveyedTree& tree, bool namesTakenBack)
{
    std::vector<std::wstring> kept = tree.userItems;
    if (namesTakenBack)
        for (const NameToTakeBack& name : tree.namesToTakeBack)
            std::replace(kept.begin(), kept.end(), name.present, name.own);
    return kept;
}

std::vector<std::wstring> keptItems(const RemovalFacts& facts, bool namesTakenBack)
{
    std::vector<std::wstring> kept = keptItems(facts.bundle, namesTakenBack);
    for (std::wstring& item : keptItems(facts.product, namesTakenBack)) kept.push_back(std::move(item));
    return kept;
}

} // namespace

RemovalPlan planRemoval(const RemovalFacts& facts)
{
    RemovalPlan plan;
    plan.productFolderKept = !facts.product.userItems.empty();
    if (!facts.entryPresent && !holdsWork(facts.bundle, facts.runsInstalledCopy) &&
        !holdsWork(facts.product, facts.runsInstalledCopy)) {
        plan.kept = keptItems(facts, false);
        return plan;
    }
    plan.kept = keptItems(facts, true);

    std::vector<RemovalStep>& steps = plan.steps;
    const std::pair<RemovalTree, const SurveyedTree*> trees[] = {{RemovalTree::Bundle, &facts.bundle},
                                                                 {RemovalTree::Product, &facts.product}};
    // Every package file but the proofs and the uninstaller, then the folders that emptied.
    for (const auto& [tree, surveyed] : trees) {
        for (const FoundPackageFile& file : surveyed->packageFiles)
            if (file.role == PackageFileRole::Other) steps.push_back({Action::RemoveFile, Gate::Always, tree, file.path});
        steps.push_back({Action::RemoveEmptiedFolders, Gate::Always, tree});
    }
    for (const auto& [tree, surveyed] : trees)
        for (const NameToTakeBack& name : surveyed->namesToTakeBack)
            steps.push_back({Action::TakeNameBack, Gate::Always, tree, name.present, name.own});
    for (const auto& [tree, surveyed] : trees) steps.push_back({Action::CheckNothingLeft, Gate::Always, tree});

    if (facts.bundle.present && facts.bundle.userItems.empty())
        steps.push_back({Action::RemoveProofAndFolder, Gate::WhileAllWent, RemovalTree::Bundle});
    // The entry goes last: while anything of ours stays, it leads to an uninstaller that
    // finishes the job. The installed copy's own file and folder are left to its copy,
    // which requires the entry gone.
    if (facts.runsInstalledCopy) {
        if (facts.entryPresent) steps.push_back({Action::RemoveEntry, Gate::WhileAllWent});
        if (facts.product.present) steps.push_back({Action::LeaveToCopy, Gate::WhileAllWent});
        return plan;
    }
    if (facts.product.present && plan.productFolderKept) {
        steps.push_back({Action::RemoveUninstaller, Gate::WhileAllWent, RemovalTree::Product, facts.uninstaller});
    } else if (facts.product.present) {
        // The uninstaller's own file stays while its folder cannot go: the entry keeps
        // leading to an uninstaller that finishes the job.
        steps.push_back({Action::CheckFolderCanGo, Gate::WhileAllWent, RemovalTree::Product});
        steps.push_back({Action::RemoveUninstaller, Gate::AfterThePreviousStep, RemovalTree::Product, facts.uninstaller});
        steps.push_back({Action::RemoveProofAndFolder, Gate::AfterThePreviousStep, RemovalTree::Product});
    }
    if (facts.entryPresent)
        steps.push_back({Action::RemoveEntry, facts.product.present ? Gate::OnceTheUninstallerWent : Gate::WhileAllWent});
    return plan;
}

} // namespace elvara
