// Setup's decisions about its two install folders as values, without a disk.
#include "install/install_plan.h"

#include <gtest/gtest.h>

using namespace elvara;

TEST(InstallPlan, EachStateOfTheFoldersGivesItsPlan)
{
    using Found = FolderFound;
    using Do = FolderAction;
    struct Case {
        const char* title;
        InstallFacts facts;
        InstallPlan plan;
    };
    const Case cases[] = {
        {"a first installation", {Found::Absent, Found::Absent}, {std::nullopt, Do::Create, Do::Create, false}},
        {"an update", {Found::Ours, Found::Ours}, {std::nullopt, Do::Replace, Do::Replace, true}},
        {"the bundle deleted by hand", {Found::Absent, Found::Ours}, {std::nullopt, Do::Create, Do::Replace, false}},
        {"empty folders are nobody's", {Found::NobodysEmpty, Found::Ours},
         {std::nullopt, Do::TakeOverEmpty, Do::Replace, false}},
        {"someone else's bundle folder", {Found::Foreign, Found::Ours}, {InstallRefusal::ForeignBundle}},
        {"someone else's product folder, the bundle ours", {Found::Ours, Found::Foreign},
         {InstallRefusal::ForeignProduct}},
        // Refused before anything changes: the empty folder is not taken over either.
        {"someone else's product folder beside an empty bundle folder", {Found::NobodysEmpty, Found::Foreign},
         {InstallRefusal::ForeignProduct}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.title);
        EXPECT_EQ(planInstall(test.facts), test.plan);
    }
}
