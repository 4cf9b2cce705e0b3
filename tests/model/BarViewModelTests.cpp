/*
 * Unit tests of the bar model built by the fixture: the chips and items each desktop gets, when
 * the model republishes, badges and attention, icon and name lookup with their caches, one bar per
 * screen, grouping by application, and saved and dragged chip orders. Many tests change the
 * store's or the model's private state through the probe helpers and then call refresh() or
 * publishEverything(), so the model reacts without a simulated system event. Store changes refresh
 * the model at once, while settings and badge changes only queue a refresh, so those tests run the
 * runtime until idle before checking.
 */
#include <gtest/gtest.h>

#include "model/BarViewModelFixture.h"
#include "support/BarViewModelProbe.h"
#include "support/WindowStoreProbe.h"

namespace qv {
namespace {

using Keys = std::vector<std::string>;
using IDs = std::vector<std::string>;

// --- Chips per desktop ---

TEST_F(BarModelTest, EverySpaceGetsItsWindowsAsChipsInWindowOrderAndEmptySpacesAnEmptyEntry) {
    uint32_t doc = open(editor, "Doc", m1);
    uint32_t inbox = open(mail, "Inbox", m1);
    // A minimised window still becomes a chip, marked isMinimized.
    uint32_t hidden = open(editor, "Hidden", m1, {100, 100, 800, 600}, [](auto& s) { s.minimized = true; });
    uint32_t side = open(mail, "Side", s1, {2000, 100, 800, 600});
    start();

    std::vector<uint32_t> m1Chips;
    for (const ChipData& c : model->chipsBySpace->at(m1)) m1Chips.push_back(c.id);
    // Chips come in window-id order, which here is the order the windows were opened.
    EXPECT_EQ(m1Chips, (std::vector<uint32_t>{doc, inbox, hidden}));
    for (uint64_t space : {m1, m2, full, s1}) {
        EXPECT_TRUE(model->chipsBySpace->contains(space)) << space;
        EXPECT_TRUE(model->displayItemsBySpace->contains(space)) << space;
    }
    // One entry per Space, the empty ones included: four in all.
    EXPECT_EQ(model->chipsBySpace->size(), 4u);
    EXPECT_TRUE(model->chipsBySpace->at(m2).empty());
    EXPECT_TRUE(model->displayItemsBySpace->at(full).empty());
    EXPECT_EQ(model->chipsBySpace->at(s1).front().id, side);

    const ChipData& h = chip(m1, hidden);
    EXPECT_EQ(h.appName, "Editor");
    EXPECT_EQ(h.bundleIdentifier, kEditor);
    EXPECT_EQ(h.windowTitle, "Hidden");
    EXPECT_TRUE(h.isMinimized);
    EXPECT_FALSE(chip(m1, doc).isMinimized);
    EXPECT_EQ(model->spaces->size(), 4u);
    EXPECT_EQ(*model->activeSpaceID, m1);
}

TEST_F(BarModelTest, StoreChangesRefreshAtOnceAndOtherSourcesQueueARefreshOnTheMainQueue) {
    uint32_t doc = open(editor, "Doc", m1);
    start();
    // One counter for each of the model's five publishers.
    int chips = 0, items = 0, spaces = 0, active = 0, focus = 0;
    Subscriptions subs;
    subs.push_back(model->chipsBySpace.subscribeToChanges([&](const auto&) { ++chips; }));
    subs.push_back(model->displayItemsBySpace.subscribeToChanges([&](const auto&) { ++items; }));
    subs.push_back(model->spaces.subscribeToChanges([&](const auto&) { ++spaces; }));
    subs.push_back(model->activeSpaceID.subscribeToChanges([&](const auto&) { ++active; }));
    subs.push_back(model->focusedWindowID.subscribeToChanges([&](const auto&) { ++focus; }));

    // Republishing the store's unchanged state refreshes the model synchronously, and each
    // publisher fires once.
    WindowStoreProbe::publishEverything(*store);
    EXPECT_EQ(std::vector({chips, items, spaces, active, focus}), std::vector({1, 1, 1, 1, 1}))
        << "nothing changed, yet everything is published again";

    settings->setShowChipTitles(false);
    badges->badgesByBundleID = {{kEditor, "2"}};
    badges->attentionByBundleID = {kEditor};
    // The three changes above each queue a refresh; none runs inside the assignment itself.
    EXPECT_EQ(items, 1) << "no refresh inside the publishers' assignments";
    rt.runUntilIdle();
    // 1 + 3 = 4: each of the three queued refreshes publishes the items again, so they are not
    // merged into one.
    EXPECT_EQ(items, 4);
    EXPECT_EQ(chip(m1, doc).badge, "2");
    EXPECT_TRUE(chip(m1, doc).wantsAttention);
}

TEST_F(BarModelTest, ADroppedModelIsNotKeptAliveByItsHooks) {
    open(editor, "Doc", m1);
    start();
    std::weak_ptr<BarViewModel> weak = model;
    // With its last owner gone, the model must not be reached or kept alive by the store's and
    // settings' hooks; the test passes when the publishing below does not crash.
    model.reset();
    EXPECT_TRUE(weak.expired());
    WindowStoreProbe::publishEverything(*store);
    settings->setShowChipTitles(false);
    rt.runUntilIdle();
}

TEST_F(BarModelTest, BadgesAndAttentionComeFromTheBadgeServiceForWindowsWithABundleIdentifier) {
    sim.app(mail)->badgeLabel = "3";
    sim.app(editor)->wantsAttention = true;
    uint32_t doc = open(editor, "Doc", m1);
    uint32_t inbox = open(mail, "Inbox", m1);
    uint32_t scratch = open(plain, "Scratch", m1);
    start();
    // No badge shows before the badge service's first poll.
    EXPECT_FALSE(chip(m1, inbox).badge);

    rt.advance(BadgeService::kFirstPollDelay);
    rt.runUntilIdle();
    EXPECT_EQ(chip(m1, inbox).badge, "3");
    EXPECT_FALSE(chip(m1, inbox).wantsAttention);
    EXPECT_TRUE(chip(m1, doc).wantsAttention);
    EXPECT_FALSE(chip(m1, doc).badge);
    // The Plain application has no bundle identifier, so its chips never get a badge or attention.
    EXPECT_FALSE(chip(m1, scratch).badge);
    EXPECT_FALSE(chip(m1, scratch).wantsAttention);
    EXPECT_EQ(model->badge(kMail), "3");
    // Badges are kept per bundle identifier; the editor asks for attention but has no badge label.
    EXPECT_FALSE(model->badge(kEditor));
}

TEST_F(BarModelTest, BundleIdentifiersWithWindowsLookAtTheWholeSpace) {
    open(editor, "Doc", m1);
    // This window belongs to m1 although its frame lies on the side display; the lookup goes by
    // Space, not by screen.
    open(editor, "Other half", m1, {2000, 100, 800, 600});
    open(plain, "Scratch", m1);
    open(mail, "Inbox", s1, {2000, 100, 800, 600});
    start();
    EXPECT_EQ(model->bundleIDsWithWindows(m1), (std::set<std::string>{kEditor}));
    EXPECT_EQ(model->bundleIDsWithWindows(s1), (std::set<std::string>{kMail}));
    EXPECT_TRUE(model->bundleIDsWithWindows(m2).empty());
    // An unknown Space id gives an empty set.
    EXPECT_TRUE(model->bundleIDsWithWindows(999).empty());
}

TEST_F(BarModelTest, RefreshPublishesThePendingFocusUntilAnotherApplicationTakesFocus) {
    uint32_t one = open(editor, "One", m1);
    uint32_t two = open(editor, "Two", m1);
    uint32_t inbox = open(mail, "Inbox", m1);
    start();
    // The probe sets a pending focus on Two while the store reports One, another of the editor's
    // windows.
    BarViewModelProbe::pendingFocusedWindowID(*model) = two;
    WindowStoreProbe::focusedWindowID(*store) = one;
    model->refresh();
    // The pending focus wins over the store's report while both windows belong to the same
    // application.
    EXPECT_EQ(*model->focusedWindowID, two);
    EXPECT_TRUE(chip(m1, two).isFocused);
    EXPECT_FALSE(chip(m1, one).isFocused);
    EXPECT_EQ(BarViewModelProbe::pendingFocusedWindowID(*model), two);

    WindowStoreProbe::focusedWindowID(*store) = inbox;
    model->refresh();
    // Focus on a mail window clears the pending focus and is shown as is.
    EXPECT_EQ(*model->focusedWindowID, inbox);
    EXPECT_TRUE(chip(m1, inbox).isFocused);
    EXPECT_FALSE(BarViewModelProbe::pendingFocusedWindowID(*model));
}

// --- Icons and names ---

TEST_F(BarModelTest, IconsAreLookedUpOncePerBundleAndAskedOfTheRunningApplicationWithoutOne) {
    // The installed editor's bundle provides a 2x2 icon.
    install(kEditor, "Editor", [](auto& a) { a.icon = Image::filled(2, 2, 0xFF0000FF); });
    uint32_t doc = open(editor, "Doc", m1);
    uint32_t inbox = open(mail, "Inbox", m1);
    uint32_t scratch = open(plain, "Scratch", m1);
    start();

    ASSERT_TRUE(chip(m1, doc).icon);
    EXPECT_EQ(*chip(m1, doc).icon, Image::filled(2, 2, 0xFF0000FF));
    ASSERT_TRUE(chip(m1, inbox).icon);
    // Mail is not installed, but its running application's bundle is still found.
    EXPECT_EQ(chip(m1, inbox).icon->name, "Mail") << "a running application's bundle is found too";
    ASSERT_TRUE(chip(m1, scratch).icon);
    EXPECT_EQ(chip(m1, scratch).icon->name, "Plain");

    const std::string lookup = "NSWorkspace.URLForApplicationWithBundleIdentifier";
    // Baseline count, because start() has already asked once.
    const size_t runningIconAsks = callCount("NSRunningApplication.icon", Value::number(plain));
    model->refresh();
    model->refresh();
    EXPECT_EQ(callCount(lookup, Value::string(kEditor)), 1u);
    EXPECT_EQ(callCount(lookup, Value::string(kMail)), 1u);
    // Two more refreshes ask the running Plain application twice more, while each bundle is looked
    // up only once: icons are cached by bundle identifier, and an application without one is never
    // cached.
    EXPECT_EQ(callCount("NSRunningApplication.icon", Value::number(plain)), runningIconAsks + 2);
    // Only the editor's and mail's icons are cached.
    EXPECT_EQ(BarViewModelProbe::iconCache(*model).size(), 2u);
    EXPECT_FALSE(BarViewModelProbe::iconCache(*model).contains("Plain"));
}

TEST_F(BarModelTest, IconFallsBackToTheRunningApplicationAndThenToTheGenericApplicationIcon) {
    uint32_t scratch = open(plain, "Scratch", m1);
    uint32_t ghost = open(plain, "Ghost", m1);
    start();
    // A window whose bundle cannot be located: the running application's icon, kept under the bundle.
    WindowStoreProbe::windows(*store).at(ghost).bundleIdentifier = "com.example.ghost";
    simApps.withoutIcon.insert(plain);
    model->refresh();
    ASSERT_TRUE(chip(m1, scratch).icon);
    EXPECT_EQ(chip(m1, scratch).icon->name, SimApplications::kGenericApplicationIconName);
    EXPECT_EQ(chip(m1, ghost).icon->name, SimApplications::kGenericApplicationIconName);
    // Leaving the generic icon out of the cache lets a later refresh try again.
    EXPECT_FALSE(BarViewModelProbe::iconCache(*model).contains("com.example.ghost"))
        << "the generic icon is not kept";

    simApps.withoutIcon.clear();
    model->refresh();
    EXPECT_EQ(chip(m1, ghost).icon->name, "Plain");
    // The running application's icon is now cached under Ghost's bundle identifier.
    ASSERT_TRUE(BarViewModelProbe::iconCache(*model).contains("com.example.ghost"));
    simApps.withoutIcon.insert(plain);
    model->refresh();
    // The cached icon stays in use although the running application again has none; Scratch has no
    // bundle identifier and is looked up afresh.
    EXPECT_EQ(chip(m1, ghost).icon->name, "Plain") << "cached";
    EXPECT_EQ(chip(m1, scratch).icon->name, SimApplications::kGenericApplicationIconName);
}

TEST_F(BarModelTest, IconForABundleIdentifierIsCachedOnlyWhenTheApplicationIsFound) {
    start();
    // An application that cannot be found gives no icon and no cache entry.
    EXPECT_FALSE(model->icon("com.example.nowhere"));
    EXPECT_FALSE(BarViewModelProbe::iconCache(*model).contains("com.example.nowhere"));
    install(kNotes, "Notes");
    auto icon = model->icon(kNotes);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->name, "Notes");
    EXPECT_EQ(BarViewModelProbe::iconCache(*model).at(kNotes), icon);
    simApps.uninstall(kNotes);
    // Uninstalling does not remove the cached icon.
    EXPECT_EQ(model->icon(kNotes), icon);
}

TEST_F(BarModelTest, AppNamePrefersTheDisplayNameThenTheBundleNameThenTheFileName) {
    start();
    install(kNotes, "Notes", [](auto& a) { a.displayName = "Notes Pro"; });
    install("com.example.calc", "Calculator");
    install("com.example.odd", "Odd", [](auto& a) {
        a.path = "/Applications/Utilities/Odd Tool.app";
        // Values of the wrong type in the info dictionary are passed over, so the name falls back
        // to the file name without ".app".
        a.infoDictionary = Value::dictionary(
            {{"CFBundleDisplayName", Value::number(5)}, {"CFBundleName", Value::array({})}});
    });

    EXPECT_EQ(model->appName(kNotes), "Notes Pro");
    EXPECT_EQ(model->appName("com.example.calc"), "Calculator");
    EXPECT_EQ(model->appName("com.example.odd"), "Odd Tool");
    // Mail is not installed, so its name comes from the running application.
    EXPECT_EQ(model->appName(kMail), "Mail");
    // With nothing found, the bundle identifier itself is returned.
    EXPECT_EQ(model->appName("com.example.nowhere"), "com.example.nowhere");
}

// --- One bar per screen ---

// One set of desktops spans both displays, so a desktop's windows lie on either screen.
class ScreenFilterTest : public BarModelTest {
  protected:
    // Members are already initialised when SetUp runs, so only the switch to one set of desktops
    // spanning both displays is left to do here.
    void SetUp() override { sim.setDisplaysHaveSeparateSpaces(false); }
    Rect onMain{100, 100, 800, 600};
    Rect onSide{2000, 100, 800, 600};
};

TEST_F(ScreenFilterTest, EachScreenShowsTheItemsOfTheWindowsOnIt) {
    uint32_t e1 = open(editor, "E1", m1, onMain);
    uint32_t e2 = open(editor, "E2", m1, onSide);
    // x = 2100 also lies on the side display.
    uint32_t e3 = open(editor, "E3", m1, {2100, 150, 800, 600});
    uint32_t inbox = open(mail, "Inbox", m1, onMain);
    uint32_t tucked = open(mail, "Tucked", m1, onSide, [](auto& s) { s.minimized = true; });
    uint32_t scratch = open(plain, "Scratch", m1, onSide);
    start();
    // For the whole desktop, all three editor windows form one group, the two mail windows
    // another, and Scratch is a single chip.
    ASSERT_EQ(itemIDs(m1), (IDs{"group-" + kEditor, "group-" + kMail, single(scratch)}));

    EXPECT_EQ(idsOf(model->displayItems(m1, std::nullopt)), itemIDs(m1));
    // No screen, or a screen index with no display such as 2, gives the whole desktop's items.
    EXPECT_EQ(idsOf(model->displayItems(m1, 2)), itemIDs(m1)) << "no such screen";
    // Only E1 of the editor's windows is on the main screen, so it shows as a single chip; the
    // mail group also counts the minimised Tucked.
    EXPECT_EQ(idsOf(model->displayItems(m1, 0)), (IDs{single(e1), "group-" + kMail}));
    auto side = model->displayItems(m1, 1);
    // On the side screen Tucked is mail's only window there, so it shows as a single chip; E2 and
    // E3 form the editor group.
    EXPECT_EQ(idsOf(side), (IDs{"group-" + kEditor, single(tucked), single(scratch)}));
    const GroupedChipData& editors = *side.front().groupData();
    EXPECT_EQ(editors.windowIDs, (std::vector<uint32_t>{e2, e3}));
    EXPECT_EQ(editors.windowCount, 2);
    // The group takes its title from its first window, E2, the lowest id on this screen.
    EXPECT_EQ(editors.displayTitle, "E2");
    EXPECT_FALSE(editors.isFocused);
    auto main = model->displayItems(m1, 0);
    EXPECT_EQ(main[1].groupData()->windowIDs, (std::vector<uint32_t>{inbox, tucked}))
        << "a minimised window shows on every screen";

    WindowStoreProbe::focusedWindowID(*store) = e3;
    model->refresh();
    side = model->displayItems(m1, 1);
    // The focused E3 leads the side screen's group and gives it its title.
    EXPECT_EQ(side.front().groupData()->windowIDs, (std::vector<uint32_t>{e3, e2}));
    EXPECT_EQ(side.front().groupData()->displayTitle, "E3");
    EXPECT_TRUE(side.front().groupData()->isFocused);
    main = model->displayItems(m1, 0);
    ASSERT_TRUE(main.front().chip());
    // The main screen's E1 chip is not focused; each screen's items carry the focus of their own
    // windows only.
    EXPECT_FALSE(main.front().chip()->isFocused);

    // A window the store no longer knows stays until the next refresh says otherwise.
    WindowStoreProbe::windows(*store).erase(e2);
    // E2 is still in the model's items but the store has lost its frame, and the main screen now
    // shows the editor group, so the window counts there too.
    EXPECT_EQ(model->displayItems(m1, 0).front().id(), "group-" + kEditor);
}

// With a single display, items are not filtered by screen: a window framed at (5000, 5000), off
// the display, still shows.
TEST(BarViewModelOneScreen, WithOneScreenEveryItemShows) {
    ManualRuntime rt;
    SimDesktop sim{rt};
    uint64_t space = sim.addSpace(sim.addDisplay("Main", Rect{0, 0, 1440, 900}));
    int32_t pid = sim.launchApp(kEditor, "Editor");
    SimWindowSpec far;
    far.pid = pid;
    far.frame = {5000, 5000, 400, 400};
    far.space = space;
    sim.openWindow(far);
    auto store = WindowStore::create(sim.platform());
    store->populate();
    rt.runUntilIdle();
    auto settings = UserSettings::create(sim.platform());
    auto badges = std::make_shared<BadgeService>(rt, sim.platform().processes, sim.platform().launchServices);
    auto model = BarViewModel::create(sim.platform(), store, settings, badges);
    EXPECT_EQ(model->displayItems(space, 0).size(), 1u);
}

// --- Application groups ---

TEST_F(BarModelTest, WindowsOfOneApplicationFoldIntoAGroupInOrderOfTheirLowestWindowID) {
    uint32_t one = open(editor, "One", m1);
    uint32_t inbox = open(mail, "Inbox", m1);
    uint32_t two = open(editor, "Two", m1);
    uint32_t scratch = open(plain, "Scratch", m1);
    // The twin process shares the name "Plain" and has no bundle identifier, so its window joins
    // the "group-Plain" group.
    int32_t twin = sim.launchApp(std::nullopt, "Plain");  // another process with the same name
    uint32_t untitled = open(twin, "", m1);
    start();
    badges->badgesByBundleID = {{kEditor, "5"}};
    badges->attentionByBundleID = {kEditor};
    rt.runUntilIdle();

    // Items come in order of each one's lowest window id: One leads the editor group, ahead of
    // Inbox, and Scratch leads the Plain group.
    EXPECT_EQ(itemIDs(m1), (IDs{"group-" + kEditor, single(inbox), "group-Plain"}));
    const GroupedChipData& editors = group(m1, "group-" + kEditor);
    EXPECT_EQ(editors.windowIDs, (std::vector<uint32_t>{one, two}));
    EXPECT_EQ(editors.windowCount, 2);
    EXPECT_EQ(editors.appName, "Editor");
    EXPECT_EQ(editors.bundleIdentifier, kEditor);
    // With nothing focused, the group is titled by its lowest-id window, One.
    EXPECT_EQ(editors.displayTitle, "One");
    EXPECT_EQ(editors.icon, chip(m1, one).icon);
    EXPECT_EQ(editors.badge, "5");
    EXPECT_TRUE(editors.wantsAttention);
    EXPECT_FALSE(editors.isFocused);
    const GroupedChipData& plains = group(m1, "group-Plain");
    EXPECT_EQ(plains.windowIDs, (std::vector<uint32_t>{scratch, untitled}));
    // Without a bundle identifier the group has no identifier and asks for no attention.
    EXPECT_FALSE(plains.bundleIdentifier);
    EXPECT_FALSE(plains.wantsAttention);

    // The untitled window leads once it is focused, and shows the application's name.
    WindowStoreProbe::focusedWindowID(*store) = untitled;
    model->refresh();
    // The focused untitled window leads, so the group's title falls back to the application's
    // name.
    EXPECT_EQ(group(m1, "group-Plain").displayTitle, "Plain");
    EXPECT_EQ(group(m1, "group-Plain").windowIDs.front(), untitled);
}

TEST_F(BarModelTest, TheFocusedWindowLeadsItsGroupAndStaysInFrontAfterFocusMovesOn) {
    uint32_t one = open(editor, "One", m1);
    uint32_t two = open(editor, "Two", m1);
    uint32_t three = open(editor, "Three", m1);
    uint32_t inbox = open(mail, "Inbox", m1);
    start();
    const std::string key = groupKey(m1, kEditor);
    // A group key is the Space id, "|" and the bundle identifier.
    EXPECT_EQ(key, std::to_string(m1) + "|" + kEditor);

    WindowStoreProbe::focusedWindowID(*store) = three;
    model->refresh();
    const GroupedChipData* g = &group(m1, "group-" + kEditor);
    // The focused window moves to the front with the rest in id order, and it is remembered as the
    // group's preferred window.
    EXPECT_EQ(g->windowIDs, (std::vector<uint32_t>{three, one, two}));
    EXPECT_TRUE(g->isFocused);
    EXPECT_EQ(g->displayTitle, "Three");
    EXPECT_EQ(BarViewModelProbe::preferredWindowIDByGroupKey(*model).at(key), three);

    WindowStoreProbe::focusedWindowID(*store) = inbox;
    model->refresh();
    g = &group(m1, "group-" + kEditor);
    // The preferred window keeps the lead after focus moves to another application.
    EXPECT_EQ(g->windowIDs, (std::vector<uint32_t>{three, one, two}));
    EXPECT_FALSE(g->isFocused);
    EXPECT_EQ(g->displayTitle, "Three");

    // The preferred window closes: the group falls back to its lowest window id.
    WindowStoreProbe::windows(*store).erase(three);
    model->refresh();
    g = &group(m1, "group-" + kEditor);
    EXPECT_EQ(g->windowIDs, (std::vector<uint32_t>{one, two}));
    EXPECT_EQ(g->displayTitle, "One");
    // The preference is dropped once its window is gone.
    EXPECT_FALSE(BarViewModelProbe::preferredWindowIDByGroupKey(*model).contains(key));

    // Down to one window: a plain chip, and the group forgets its preference.
    BarViewModelProbe::preferredWindowIDByGroupKey(*model)[key] = two;
    WindowStoreProbe::windows(*store).erase(two);
    model->refresh();
    EXPECT_EQ(itemIDs(m1), (IDs{single(one), single(inbox)}));
    EXPECT_FALSE(BarViewModelProbe::preferredWindowIDByGroupKey(*model).contains(key));
}

TEST_F(BarModelTest, WithGroupingOffEveryWindowIsAChipAndPreferencesAreKept) {
    uint32_t one = open(editor, "One", m1);
    uint32_t inbox = open(mail, "Inbox", m1);
    uint32_t two = open(editor, "Two", m1);
    start();
    const std::string key = groupKey(m1, kEditor);
    // A preference planted with grouping on survives grouping going off and leads the group again
    // once grouping is back on.
    BarViewModelProbe::preferredWindowIDByGroupKey(*model)[key] = two;
    settings->setGroupWindowsByApp(false);
    rt.runUntilIdle();
    EXPECT_EQ(itemIDs(m1), (IDs{single(one), single(inbox), single(two)}));
    EXPECT_EQ(BarViewModelProbe::preferredWindowIDByGroupKey(*model).at(key), two);

    settings->setGroupWindowsByApp(true);
    rt.runUntilIdle();
    EXPECT_EQ(group(m1, "group-" + kEditor).windowIDs, (std::vector<uint32_t>{two, one}));
}

TEST_F(BarModelTest, AnItemARefreshLeavesAsItWasIsTheOneOfTheRefreshBefore) {
    open(editor, "One", m1);
    uint32_t inbox = open(mail, "Inbox", m1);
    start();
    const std::vector<DisplayItem> before = model->displayItemsBySpace->at(m1);
    WindowStoreProbe::windows(*store).at(inbox).windowTitle = "Inbox (1)";
    WindowStoreProbe::publishEverything(*store);
    const std::vector<DisplayItem>& after = model->displayItemsBySpace->at(m1);
    ASSERT_EQ(idsOf(after), idsOf(before));
    // An item left unchanged by the refresh is the same object as before, while the retitled Inbox
    // is rebuilt.
    EXPECT_TRUE(after[0].sharesWith(before[0]));
    EXPECT_FALSE(after[1].sharesWith(before[1]));
}

// --- Chip order ---

TEST_F(BarModelTest, ASavedOrderPutsListedApplicationsFirstAndTheOthersAfterInTheirOrder) {
    uint32_t one = open(editor, "One", m1);
    uint32_t inbox = open(mail, "Inbox", m1);
    uint32_t scratch = open(plain, "Scratch", m1);
    uint32_t two = open(editor, "Two", m1);
    uint32_t other = open(editor, "Elsewhere", m2);
    start();
    // A desktop's key is its display identifier, "#" and its position on that display.
    EXPECT_EQ(desktop(m1), model->spaces->front().displayIdentifier + "#1");
    // The list holds an absent bundle, "Plain" as a name key and mail twice; the absent entry has
    // no effect, mail's second entry changes nothing, and the unlisted editor group goes last.
    settings->setChipOrder({"com.example.gone", kMail, "Plain", kMail}, desktop(m1));
    rt.runUntilIdle();
    EXPECT_EQ(itemIDs(m1), (IDs{single(inbox), single(scratch), "group-" + kEditor}));
    // m2 keeps window order, because the order is saved for m1's desktop key only.
    EXPECT_EQ(itemIDs(m2), (IDs{single(other)}));

    settings->setGroupWindowsByApp(false);
    settings->setChipOrder({kEditor, kMail}, desktop(m1));
    rt.runUntilIdle();
    // With grouping off each window is its own chip, and the editor's two windows come first in
    // window order.
    EXPECT_EQ(itemIDs(m1), (IDs{single(one), single(two), single(inbox), single(scratch)}));
}

TEST_F(BarModelTest, DraggingAChipPlacesItAndSavesTheApplicationsOrderForTheDesktop) {
    uint32_t doc = open(editor, "Doc", m1);
    uint32_t inbox = open(mail, "Inbox", m1);
    uint32_t scratch = open(plain, "Scratch", m1);
    start();
    const std::string key = desktop(m1);
    ASSERT_EQ(itemIDs(m1), (IDs{single(doc), single(inbox), single(scratch)}));

    model->moveChip(single(scratch), single(doc), m1);
    EXPECT_EQ(itemIDs(m1), (IDs{single(scratch), single(doc), single(inbox)}));
    // The drag order is kept in memory per Space as the shown item ids and is marked as made with
    // grouping on.
    EXPECT_EQ(BarViewModelProbe::chipOrderBySpace(*model).at(m1), itemIDs(m1));
    EXPECT_EQ(BarViewModelProbe::chipOrderIsGrouped(*model), true);
    // The saved order lists applications, the Plain one by its name.
    EXPECT_EQ(settings->chipOrder(key), (Keys{"Plain", kEditor, kMail}));

    // Onto itself, before a chip that is not there, or a chip that is not there: nothing.
    auto before = settings->data->chipOrderByDesktop;
    // Each of these three moves changes neither the items nor the saved settings.
    model->moveChip(single(inbox), single(inbox), m1);
    model->moveChip(single(inbox), "s-9999", m1);
    model->moveChip("s-9999", std::nullopt, m1);
    EXPECT_EQ(itemIDs(m1), (IDs{single(scratch), single(doc), single(inbox)}));
    EXPECT_EQ(settings->data->chipOrderByDesktop, before);

    // Without a target the dragged chip goes to the end.
    model->moveChip(single(doc), std::nullopt, m1);
    EXPECT_EQ(itemIDs(m1), (IDs{single(scratch), single(inbox), single(doc)}));
    EXPECT_EQ(settings->chipOrder(key), (Keys{"Plain", kMail, kEditor}));

    // A drag made with grouping on is dropped when grouping goes off; the saved order stays.
    settings->setGroupWindowsByApp(false);
    rt.runUntilIdle();
    // The in-memory drag order is dropped, but the items still follow the saved application order.
    EXPECT_TRUE(BarViewModelProbe::chipOrderBySpace(*model).empty());
    EXPECT_FALSE(BarViewModelProbe::chipOrderIsGrouped(*model));
    EXPECT_EQ(itemIDs(m1), (IDs{single(scratch), single(inbox), single(doc)}));
}

TEST_F(BarModelTest, AFullScreenDesktopKeepsItsDragOrderInMemoryOnly) {
    uint32_t a = open(editor, "A", full, {0, 0, 1920, 1080});
    uint32_t b = open(mail, "B", full, {0, 0, 1920, 1080});
    start();
    model->moveChip(single(b), single(a), full);
    EXPECT_EQ(itemIDs(full), (IDs{single(b), single(a)}));
    // The full-screen desktop's items are reordered, yet nothing is saved in the settings.
    EXPECT_TRUE(settings->data->chipOrderByDesktop.empty());
}

TEST_F(BarModelTest, AWindowChipDraggedAfterItsWindowJoinedAGroupMovesTheGroup) {
    uint32_t doc = open(editor, "Doc", m1);
    uint32_t inbox = open(mail, "Inbox", m1);
    start();
    ASSERT_EQ(itemIDs(m1), (IDs{single(doc), single(inbox)}));
    open(editor, "Second", m1);
    // After the rescan the second editor window turns Doc's single chip into the editor group.
    store->populate();
    rt.runUntilIdle();
    ASSERT_EQ(itemIDs(m1), (IDs{"group-" + kEditor, single(inbox)}));

    // A single-window id whose window is now in a group maps to the group's id; an ill-formed id
    // such as "s-" or "s-12x", or a window not on the given Space, comes back unchanged.
    EXPECT_EQ(model->canonicalDisplayItemID(single(doc), m1), "group-" + kEditor);
    EXPECT_EQ(model->canonicalDisplayItemID(single(inbox), m1), single(inbox));
    EXPECT_EQ(model->canonicalDisplayItemID("s-", m1), "s-");
    EXPECT_EQ(model->canonicalDisplayItemID("s-12x", m1), "s-12x");
    EXPECT_EQ(model->canonicalDisplayItemID(single(doc), m2), single(doc));
    // Dragging Doc's old chip id therefore moves the whole editor group to the end.
    model->moveChip(single(doc), std::nullopt, m1);
    EXPECT_EQ(itemIDs(m1), (IDs{single(inbox), "group-" + kEditor}));
}

TEST_F(BarModelTest, AWindowRetitledOrClosedInASavedOrderChangesOnlyItsOwnItem) {
    uint32_t doc = open(editor, "Doc", m1);
    uint32_t inbox = open(mail, "Inbox", m1);
    uint32_t scratch = open(plain, "Scratch", m1);
    start();
    settings->setGroupWindowsByApp(false);
    // Grouping is off and the saved order is the reverse of window order.
    settings->setChipOrder({"Plain", kMail, kEditor}, desktop(m1));
    rt.runUntilIdle();
    const std::vector<DisplayItem> before = model->displayItemsBySpace->at(m1);
    ASSERT_EQ(itemIDs(m1), (IDs{single(scratch), single(inbox), single(doc)}));

    sim.window(inbox)->title = "Inbox (3)";
    AXWindowEvent e{"AXTitleChanged", mail, simAX.windowElement(inbox), inbox};
    // The title change goes through the store's Accessibility event handling, and only the Inbox
    // item is rebuilt.
    store->handleAXEvent(e);
    rt.runUntilIdle();
    const std::vector<DisplayItem> after = model->displayItemsBySpace->at(m1);
    EXPECT_EQ(itemIDs(m1), (IDs{single(scratch), single(inbox), single(doc)}));
    EXPECT_EQ(after[1].chip()->windowTitle, "Inbox (3)");
    // The items on either side are the very objects from before the event.
    EXPECT_TRUE(after[0].sharesWith(before[0]) && after[2].sharesWith(before[2]));
    // What a whole refresh builds, but for the icon of the application without an identifier,
    // which each refresh makes anew.
    model->refresh();
    const std::vector<DisplayItem>& whole = model->displayItemsBySpace->at(m1);
    ASSERT_EQ(whole.size(), after.size());
    for (size_t i = 0; i < whole.size(); ++i) {
        // A full refresh builds equal chips; the icon is copied from the earlier chip because the
        // Plain application's icon is made anew on each refresh.
        ChipData built = *whole[i].chip();
        built.icon = after[i].chip()->icon;
        EXPECT_EQ(built, *after[i].chip()) << i;
    }

    // Closed, its item alone goes; the others are the very items they were.
    const std::vector<DisplayItem> open = whole;
    AXWindowEvent gone{"AXUIElementDestroyed", mail, simAX.windowElement(inbox), inbox};
    // The window is closed in the simulator before the store hears of its destruction.
    sim.closeWindow(inbox);
    store->handleAXEvent(gone);
    rt.runUntilIdle();
    const std::vector<DisplayItem>& left = model->displayItemsBySpace->at(m1);
    EXPECT_EQ(itemIDs(m1), (IDs{single(scratch), single(doc)}));
    // The two remaining items are the same objects as before the close.
    EXPECT_TRUE(left[0].sharesWith(open[0]) && left[1].sharesWith(open[2]));
}

}  // namespace
}  // namespace qv
