#include "install/install_plan.h"

namespace elvara {

namespace {

FolderAction actionFor(FolderFound found) noexcept
{
    switch (found) {
    case FolderFound::Ours: return FolderAction::Replace;
    case FolderFound::NobodysEmpty: return FolderAction::TakeOverEmpty;
    case FolderFound::Absent:
    case FolderFound::Foreign: break;
    }
    return FolderAction::Create;
}

} // namespace

InstallPlan planInstall(const InstallFacts& facts)
{
    InstallPlan plan;
    if (facts.bundle == FolderFound::Foreign) {
        plan.refusal = InstallRefusal::ForeignBundle;
        return plan;
    }
    if (facts.product == FolderFound::Foreign) {
        plan.refusal = InstallRefusal::ForeignProduct;
        return plan;
    }
    plan.bundle = actionFor(facts.bundle);
    plan.product = actionFor(facts.product);
    plan.pluginMustBeFree = plan.bundle == FolderAction::Replace;
    return plan;
}

} // namespace elvara
