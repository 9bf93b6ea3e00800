// Setup's decisions as values, without a disk: what becomes of its two install folders,
// and, from the survey of the old and the new folder, where each of the user's items goes.
#include "install/install_plan.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace elvara;

// Each row pairs what was found at the two folders, the bundle folder first and the product folder
// second, with the whole plan expected. The plan's last field is true only in the row where both
// folders are ours.
TEST(InstallPlan, EachStateOfTheFoldersGivesItsPlan)
{
    using Found = FolderFound;
    using Do = FolderAction;
    // The plan is compared whole with ==. A refusal row that braces only its refusal therefore
    // also requires every other field of the plan to keep its default.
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
        // SCOPED_TRACE prints the row's title with any failure, since all rows share the one
        // EXPECT_EQ.
        SCOPED_TRACE(test.title);
        EXPECT_EQ(planInstall(test.facts), test.plan);
    }
}

namespace {

using Action = CarryStep::Action;
using Why = CarryProblem::Why;

// These helpers build survey items. users leaves every flag after the kind at its default, ours
// sets the first two, and packageFolder sets only the fifth; installed() uses packageFolder for
// the package's folders.
OldItem ours(const std::wstring& relative) { return {relative, FoundKind::File, true, true}; }
OldItem users(const std::wstring& relative, FoundKind kind = FoundKind::File) { return {relative, kind}; }
OldItem packageFolder(const std::wstring& relative) { return {relative, FoundKind::Folder, false, false, true}; }

// The new folder as staging leaves it: the package's files and their folders.
std::vector<TakenName> staged()
{
    // The bool marks a folder, as the link-and-folder test below builds them. CHANGES.txt is
    // staged here but absent from installed(), which makes it a file the new version starts to
    // ship.
    return {{L"Contents", true},
            {L"Contents\\Resources", true},
            {L"Contents\\Resources\\elvara-product.txt"},
            {L"Contents\\x86_64-win", true},
            {L"Contents\\x86_64-win\\ElvaraSound.vst3"},
            {L"README.txt"},
            {L"CHANGES.txt"}};
}

// The old folder as an installation left it.
std::vector<OldItem> installed()
{
    // With only these items the plan is empty, as the first case of the main table expects: every
    // item is a package folder or a file made by ours.
    return {packageFolder(L"Contents"), packageFolder(L"Contents\\Resources"),
            ours(L"Contents\\Resources\\elvara-product.txt"), packageFolder(L"Contents\\x86_64-win"),
            ours(L"Contents\\x86_64-win\\ElvaraSound.vst3"), ours(L"README.txt")};
}

// Appends the given items after the installation's own; installed() itself is rebuilt fresh on
// each call.
std::vector<OldItem> installedWith(std::vector<OldItem> more)
{
    std::vector<OldItem> items = installed();
    items.insert(items.end(), more.begin(), more.end());
    return items;
}

// Builds carry facts whose new folder holds exactly what staged() lists. Tests then edit taken or
// oldFolderListingError on the result.
CarryFacts facts(std::vector<OldItem> old, std::vector<RememberedName> remembered = {})
{
    return {true, std::move(old), std::nullopt, staged(), std::move(remembered)};
}

// The listing error 5 is only a test value, which the plan is expected to carry unchanged into its
// CarryProblem.
OldItem unlistable(const std::wstring& relative)
{
    OldItem item = users(relative, FoundKind::Folder);
    item.listingError = 5;
    return item;
}

// A link that cannot be moved apart from its target. The main table expects a LeaveLink step for
// it rather than a Move.
OldItem linkThatMovesWithItsTarget(const std::wstring& relative)
{
    OldItem item = users(relative, FoundKind::Link);
    item.linkApart = false;
    return item;
}

// Marks an item the package also names. In the main table, a user's README.txt marked this way
// moves to README (yours).txt and is remembered there, since the new folder already holds
// README.txt.
OldItem packageNamed(OldItem item)
{
    item.packageNamesIt = true;
    return item;
}

} // namespace

namespace elvara {
// Google Test finds this PrintTo by argument-dependent lookup, which is why it sits in namespace
// elvara, and uses it to show steps in a failed comparison. Each UTF-16 unit at or above 0x80
// prints as '?', and the action prints as its integer value.
void PrintTo(const CarryStep& step, std::ostream* out)
{
    const auto narrow = [](const std::wstring& text) {
        std::string ascii;
        for (const wchar_t unit : text) ascii += unit < 0x80 ? static_cast<char>(unit) : '?';
        return ascii;
    };
    *out << static_cast<int>(step.action) << " " << narrow(step.item) << " -> " << narrow(step.to) << " (own "
         << narrow(step.own) << ")";
}
} // namespace elvara

TEST(CarryPlan, TheMainStatesGiveTheirPlans)
{
    // steps must match in order and in number; an empty problem means the plan found none.
    struct Case {
        const char* title;
        CarryFacts facts;
        std::vector<CarryStep> steps;
        std::optional<CarryProblem> problem;
    };
    // A remembered name pairs an own name with its derived one. NOTES (yours).txt returns to
    // NOTES.txt once nothing is staged there, but stays put while the user also has a NOTES.txt.
    // Steps need not follow the survey's order: Elsewhere is left before Contents, though listed
    // after it. The last row shows that a problem does not clear the plan, since the move of My
    // notes.txt is still listed.
    const Case cases[] = {
        {"an installation with nothing of the user's", facts(installed()), {}, {}},
        {"a user's file moves to its own place",
         facts(installedWith({users(L"My notes.txt")})),
         {{Action::Move, L"My notes.txt", L"My notes.txt", L"My notes.txt"}},
         {}},
        {"a changed package file is the user's, kept beside the new one",
         facts({packageNamed(users(L"README.txt"))}),
         {{Action::Move, L"README.txt", L"README (yours).txt", L"README.txt"},
          {Action::RememberKeptBeside, L"README.txt", L"README (yours).txt", L"README.txt"}},
         {}},
        {"a file the new version starts to ship: the user's goes beside it",
         facts(installedWith({users(L"CHANGES.txt")})),
         {{Action::Move, L"CHANGES.txt", L"CHANGES (yours).txt", L"CHANGES.txt"},
          {Action::RememberKeptBeside, L"CHANGES.txt", L"CHANGES (yours).txt", L"CHANGES.txt"}},
         {}},
        {"one kept beside earlier keeps its name, the new one takes the next",
         facts(installedWith({users(L"CHANGES.txt"), users(L"CHANGES (yours).txt")})),
         {{Action::Move, L"CHANGES (yours).txt", L"CHANGES (yours).txt", L"CHANGES (yours).txt"},
          {Action::Move, L"CHANGES.txt", L"CHANGES (yours 2).txt", L"CHANGES.txt"},
          {Action::RememberKeptBeside, L"CHANGES.txt", L"CHANGES (yours 2).txt", L"CHANGES.txt"}},
         {}},
        {"a remembered name comes back once the package no longer takes it",
         facts(installedWith({users(L"NOTES (yours).txt")}), {{L"NOTES.txt", L"NOTES (yours).txt"}}),
         {{Action::Move, L"NOTES (yours).txt", L"NOTES.txt", L"NOTES.txt"}},
         {}},
        {"a remembered name stays derived while the user has another item at the own name",
         facts(installedWith({users(L"NOTES (yours).txt"), users(L"NOTES.txt")}), {{L"NOTES.txt", L"NOTES (yours).txt"}}),
         {{Action::Move, L"NOTES (yours).txt", L"NOTES (yours).txt", L"NOTES (yours).txt"},
          {Action::Move, L"NOTES.txt", L"NOTES.txt", L"NOTES.txt"}},
         {}},
        {"a user's folder among the package's folders is made only for what goes into it",
         facts(installedWith({users(L"Contents\\Resources\\MyPresets", FoundKind::Folder),
                              users(L"Contents\\Resources\\MyPresets\\a.fxp")})),
         {{Action::MakeFolder, L"Contents\\Resources\\MyPresets\\a.fxp", L"Contents\\Resources\\MyPresets"},
          {Action::Move, L"Contents\\Resources\\MyPresets\\a.fxp", L"Contents\\Resources\\MyPresets\\a.fxp",
           L"Contents\\Resources\\MyPresets\\a.fxp"}},
         {}},
        {"an empty folder of the user's is made again",
         facts(installedWith({users(L"Empty", FoundKind::Folder)})),
         {{Action::MakeFolder, L"Empty", L"Empty"}},
         {}},
        {"a folder of the user's with a link in it moves whole",
         facts(installedWith({users(L"Linked", FoundKind::Folder), users(L"Linked\\there", FoundKind::Link)})),
         {{Action::Move, L"Linked", L"Linked", L"Linked"}},
         {}},
        {"a link where the package puts its files stays; one that cannot move apart stays",
         facts({{L"Contents", FoundKind::Link, false, false, true}, linkThatMovesWithItsTarget(L"Elsewhere")}),
         {{Action::LeaveLink, L"Elsewhere", L""}, {Action::LeaveLink, L"Contents", L""}},
         {}},
        {"a plug-in module of the user's is set aside, a held file moves",
         facts(installedWith({users(L"Contents\\x86_64-win\\Other.vst3"), users(L"held.wav", FoundKind::Unexamined)})),
         {{Action::Move, L"held.wav", L"held.wav", L"held.wav"},
          {Action::SetAside, L"Contents\\x86_64-win\\Other.vst3", L""}},
         {}},
        {"a folder that cannot be listed is a problem, found before anything moves",
         facts(installedWith({users(L"My notes.txt"), unlistable(L"Locked")})),
         {{Action::Move, L"My notes.txt", L"My notes.txt", L"My notes.txt"}},
         CarryProblem{L"Locked", Why::Unlistable, 5}},
    };
    // Both halves of the plan are checked for every row, so a row expecting no problem also fails
    // on an unexpected one.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.title);
        const CarryPlan plan = planCarry(test.facts);
        EXPECT_EQ(plan.steps, test.steps);
        EXPECT_EQ(plan.problem, test.problem);
    }
}

// The problem's empty item name puts the error on the old folder itself, and no step is planned at
// all.
TEST(CarryPlan, AnOldFolderThatCannotBeListedCarriesNothing)
{
    CarryFacts given = facts({});
    given.oldFolderListingError = 5;
    const CarryPlan plan = planCarry(given);
    EXPECT_TRUE(plan.steps.empty());
    EXPECT_EQ(plan.problem, (CarryProblem{L"", Why::Unlistable, 5}));
}

// Only the item bound for the unlistable folder is held back and reported with that folder's
// error. My notes.txt, at the top level, still moves.
TEST(CarryPlan, AFolderOfTheNewOneThatCannotBeListedTakesNothingIntoIt)
{
    // Its contents are unknown, so no name in it is known to be free.
    CarryFacts given = facts(installedWith({users(L"Contents\\Resources\\mine.txt"), users(L"My notes.txt")}));
    // staged() holds one Contents\Resources entry, so this marks only that folder of the new one
    // as unlistable.
    for (TakenName& taken : given.taken)
        if (taken.relative == L"Contents\\Resources") taken.listingError = 5;
    CarryPlan plan = planCarry(given);
    EXPECT_EQ(plan.steps, (std::vector<CarryStep>{{Action::Move, L"My notes.txt", L"My notes.txt", L"My notes.txt"}}));
    EXPECT_EQ(plan.problem, (CarryProblem{L"Contents\\Resources\\mine.txt", Why::Unlistable, 5}));

    // An empty folder of the user's would be made there: no name in it is known to be free either.
    given = facts(installedWith({users(L"Contents\\Resources\\Empty", FoundKind::Folder)}));
    for (TakenName& taken : given.taken)
        if (taken.relative == L"Contents\\Resources") taken.listingError = 5;
    // An empty folder to be made there needs its parent's contents known just as a file does, so
    // it is reported with the same error.
    EXPECT_EQ(planCarry(given).problem, (CarryProblem{L"Contents\\Resources\\Empty", Why::Unlistable, 5}));
}

// With CHANGES.txt staged and derived names 1 to 100 all taken, the plan must stop with NoFreeName
// rather than try a later attempt, and it plans no step for the file.
TEST(CarryPlan, NoFreeNameLeftIsAProblem)
{
    CarryFacts given = facts(installedWith({users(L"CHANGES.txt")}));
    for (unsigned attempt = 1; attempt <= 100; ++attempt) given.taken.push_back({derivedUserName(L"CHANGES.txt", attempt)});
    const CarryPlan plan = planCarry(given);
    EXPECT_TRUE(plan.steps.empty());
    EXPECT_EQ(plan.problem, (CarryProblem{L"CHANGES.txt", Why::NoFreeName}));
}

TEST(CarryPlan, NamesThatDifferOnlyInLetterCaseAreOneName)
{
    // The file system folds these letters as well as ASCII ones: a name the new folder
    // holds in other letter case is taken.
    for (const auto& [usersName, shipped, keptAs] :
         {std::tuple{L"\u00c4nderungen.txt", L"\u00e4NDERUNGEN.TXT", L"\u00c4nderungen (yours).txt"},
          std::tuple{L"\u0417\u0430\u043c\u0435\u0442\u043a\u0438.txt", L"\u0437\u0410\u041c\u0415\u0422\u041a\u0418.txt",
                     L"\u0417\u0430\u043c\u0435\u0442\u043a\u0438 (yours).txt"}}) {
        CarryFacts given = facts(installedWith({users(usersName)}));
        // The shipped name differs only in letter case, yet it takes the user's name. The user's
        // file therefore goes to the derived name built from its own spelling.
        given.taken.push_back({shipped});
        const CarryPlan plan = planCarry(given);
        // ASSERT rather than EXPECT, so an empty plan ends this pass before steps[0] is read.
        ASSERT_FALSE(plan.steps.empty());
        EXPECT_EQ(plan.steps[0], (CarryStep{Action::Move, usersName, keptAs, usersName}));
    }
}

TEST(CarryPlan, NamesThatFoldAlikeOnADiskThatTellsCaseApartEachMoveOnce)
{
    // Two folders of the user's whose names differ in letter case only: each one's
    // items move once, into the one folder that their shared name gives.
    CarryFacts given = facts(installedWith({users(L"Notes", FoundKind::Folder), users(L"Notes\\a.txt"),
                                            users(L"notes", FoundKind::Folder), users(L"notes\\b.txt")}));
    CarryPlan plan = planCarry(given);
    // There is only one MakeFolder, named after Notes, the first of the two listed. b.txt moves to
    // notes\b.txt, which names the same folder once case is folded.
    EXPECT_EQ(plan.steps, (std::vector<CarryStep>{{Action::MakeFolder, L"Notes\\a.txt", L"Notes"},
                                                  {Action::Move, L"Notes\\a.txt", L"Notes\\a.txt", L"Notes\\a.txt"},
                                                  {Action::Move, L"notes\\b.txt", L"notes\\b.txt", L"notes\\b.txt"}}));
    EXPECT_FALSE(plan.problem);

    // In the new folder, a link and a folder whose names fold alike: the name is taken
    // by something that is not a folder, so nothing goes into it.
    // In either order of listing.
    for (const bool linkFirst : {true, false}) {
        // LIB folds alike with both Lib and lib. Whichever of them comes first in taken, the name
        // counts as taken by the link, so f.txt goes under LIB (yours).
        given = facts(installedWith({users(L"LIB", FoundKind::Folder), users(L"LIB\\f.txt")}));
        const TakenName link{L"Lib"}, folder{L"lib", true};
        given.taken.push_back(linkFirst ? link : folder);
        given.taken.push_back(linkFirst ? folder : link);
        plan = planCarry(given);
        ASSERT_FALSE(plan.steps.empty());
        // Only the last step is checked: the one moving f.txt.
        EXPECT_EQ(plan.steps.back(), (CarryStep{Action::Move, L"LIB\\f.txt", L"LIB (yours)\\f.txt", L"LIB\\f.txt"}));
    }
}
