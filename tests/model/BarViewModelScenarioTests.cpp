// The bar model end to end on the simulated desktop: what the bars show, and what a click, a drag
// and the chip actions do to the simulated applications.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "model/BarViewModelFixture.h"
#include "support/BarViewModelProbe.h"
#include "support/WindowStoreProbe.h"

namespace qv {
namespace {

using Lines = std::vector<std::string>;

// A bar as a person reads it: "*" marks the focused chip, "[n]" a badge, "!" an attention request,
// "(n)" the windows of a group.
Lines describe(const std::vector<DisplayItem>& items) {
    // For example, a focused chip titled "Doc" with badge "3" gives "*Doc [3]", and a two-window
    // group led by "Draft" gives "Draft (2)".
    Lines out;
    for (const DisplayItem& item : items) {
        std::string line;
        std::optional<std::string> badge;
        bool attention = false;
        if (const ChipData* c = item.chip()) {
            // An untitled window falls back to its application's name, so the untitled Plain
            // window reads "Plain".
            line = (c->isFocused ? "*" : "") + (c->windowTitle.empty() ? c->appName : c->windowTitle);
            if (c->isMinimized) line += " _";
            badge = c->badge;
            attention = c->wantsAttention;
        } else {
            // Any item without chip data is read as a group, and its group data is dereferenced
            // without a check.
            const GroupedChipData& g = *item.groupData();
            line = (g.isFocused ? "*" : "") + g.displayTitle + " (" + std::to_string(g.windowCount) + ")";
            badge = g.badge;
            attention = g.wantsAttention;
        }
        if (badge) line += " [" + *badge + "]";
        if (attention) line += " !";
        out.push_back(line);
    }
    return out;
}

class BarScenarioTest : public BarModelTest {
  protected:
    // A fourth application, launched after the fixture's members, with a bundle identifier of its
    // own.
    int32_t notes = sim.launchApp(kNotes, "Notes");
    Lines bar(uint64_t space) const { return describe(model->displayItemsBySpace->at(space)); }
};

TEST_F(BarScenarioTest, EachDesktopShowsItsChipsInTheSavedOrderWithBadgesAndAttention) {
    sim.app(mail)->badgeLabel = "3";
    sim.app(notes)->wantsAttention = true;
    open(editor, "Draft", m1);
    open(mail, "Inbox", m1);
    open(editor, "Outline", m1);
    open(plain, "", m1);
    open(notes, "Groceries", m2);
    open(mail, "Archive", m2);
    open(editor, "Wide view", s1, {2000, 100, 900, 600});
    // Focus is set before start() so the store's first scan records it.
    sim.focusWindow(sim.windowsInListOrder().front()->id);  // the last window opened: "Wide view"
    start();
    // The saved orders are set after the model exists; they reach the bars through the queued
    // refresh run below.
    settings->setChipOrder({kMail, kEditor}, desktop(m1));
    settings->setChipOrder({kNotes}, desktop(m2));
    // Badges and attention show only after the badge service's first poll has run.
    rt.advance(BadgeService::kFirstPollDelay);
    rt.runUntilIdle();

    // m1 holds Draft, Inbox, Outline and an untitled Plain window; the order [mail, editor] puts
    // Inbox first and then the editor group, titled by its lowest-id window Draft. The unlisted
    // Plain window comes last, named after its application.
    EXPECT_EQ(bar(m1), (Lines{"Inbox [3]", "Draft (2)", "Plain"}));
    // Groceries leads by the saved order and carries the notes' attention mark; Archive shows
    // mail's badge, so a badge follows the application onto each desktop.
    EXPECT_EQ(bar(m2), (Lines{"Groceries !", "Archive [3]"}));
    EXPECT_EQ(bar(s1), (Lines{"*Wide view"}));
    // The full-screen desktop has no windows but still has an entry.
    EXPECT_TRUE(bar(full).empty());

    settings->setGroupWindowsByApp(false);
    rt.runUntilIdle();
    // Without grouping the editor's two windows become separate chips in window order, still after
    // mail as the saved order says.
    EXPECT_EQ(bar(m1), (Lines{"Inbox [3]", "Draft", "Outline", "Plain"}));

    // The user has seen the notes: activating them ends the request on the next poll.
    uint32_t groceries = model->chipsBySpace->at(m2).front().id;
    // activateWindow records a pending focus; only the store's activation report below rebuilds
    // the bar with Groceries focused.
    model->activateWindow(groceries);
    store->handleAppActivated(notes);  // as the start-up code does on the activation
    rt.runUntilIdle();
    EXPECT_EQ(bar(m2), (Lines{"*Groceries", "Archive [3]"}));
    EXPECT_FALSE(sim.app(notes)->wantsAttention);
}

TEST_F(BarScenarioTest, GroupingFollowsTheSettingBothWays) {
    open(editor, "Draft", m1);
    open(mail, "Inbox", m1);
    open(editor, "Outline", m1);
    open(mail, "Sent", m1);
    start();
    EXPECT_EQ(bar(m1), (Lines{"Draft (2)", "Inbox (2)"}));
    settings->setGroupWindowsByApp(false);
    // A settings change only queues a refresh, so the bar keeps its grouped items until the
    // runtime runs.
    EXPECT_EQ(bar(m1), (Lines{"Draft (2)", "Inbox (2)"})) << "until the queued refresh";
    rt.runUntilIdle();
    EXPECT_EQ(bar(m1), (Lines{"Draft", "Inbox", "Outline", "Sent"}));
    settings->setGroupWindowsByApp(true);
    rt.runUntilIdle();
    EXPECT_EQ(bar(m1), (Lines{"Draft (2)", "Inbox (2)"}));
}

// Two sessions share one home folder; the second builds its desktops afresh, so every Space id
// changes while the displays keep their identifiers.
struct Session {
    std::shared_ptr<WindowStore> store;
    std::shared_ptr<UserSettings> settings;
    std::shared_ptr<BarViewModel> model;
};

// What start-up builds on one desktop: the store's first scan, the settings, badges and the model.
Session startSession(ManualRuntime& rt, SimDesktop& sim) {
    // The same steps as the fixture's start(), on the caller's runtime and desktop, so that two
    // sessions can share one home folder.
    auto store = WindowStore::create(sim.platform());
    store->populate();
    rt.runUntilIdle();
    auto settings = UserSettings::create(sim.platform());
    auto badges = std::make_shared<BadgeService>(rt, sim.platform().processes, sim.platform().launchServices);
    auto model = BarViewModel::create(sim.platform(), store, settings, badges);
    return {store, settings, model};
}

TEST(BarScenarioRestart, ADraggedOrderIsSavedUnderTheDesktopKeyAndComesBackAfterARestart) {
    // mkdtemp replaces the trailing XXXXXX in place, hence pattern.data(); a null result fails the
    // test.
    std::string pattern = (std::filesystem::temp_directory_path() / "qv-bar-restart-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    const std::filesystem::path home = pattern;
    // The same display identifier in both sessions keeps the desktop key stable while the Space
    // ids differ.
    const std::string mainUUID = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
    std::string savedKey;
    uint64_t firstSpaceID = 0;
    {
        ManualRuntime rt;
        SimDesktop sim{rt, home.string()};
        uint32_t display = sim.addDisplay("Main", Rect{0, 0, 1920, 1080}, 1, mainUUID);
        sim.addSpace(display);
        // The windows go on the second desktop, whose key ends in "#2".
        uint64_t second = sim.addSpace(display);
        firstSpaceID = second;
        int32_t editor = sim.launchApp(kEditor, "Editor");
        int32_t mail = sim.launchApp(kMail, "Mail");
        for (auto [pid, title] : {std::pair{editor, "Draft"}, std::pair{mail, "Inbox"}}) {
            sim.openWindow(pid, title, second);
        }
        auto [store, settings, model] = startSession(rt, sim);
        const auto& items = model->displayItemsBySpace->at(second);
        ASSERT_EQ(describe(items), (Lines{"Draft", "Inbox"}));
        std::string inboxID = items[1].id();
        std::string draftID = items[0].id();
        // Dropping Inbox before Draft saves the applications' order [mail, editor] under the
        // desktop key.
        model->moveChip(inboxID, draftID, second);
        EXPECT_EQ(describe(model->displayItemsBySpace->at(second)), (Lines{"Inbox", "Draft"}));
        savedKey = mainUUID + "#2";
        EXPECT_EQ(settings->chipOrder(savedKey), (std::vector<std::string>{kMail, kEditor}));
        // Advancing past the write delay gets the settings into the home folder before this
        // session is destroyed.
        rt.advance(1.0);  // the settings are written half a second after the change
    }
    {
        ManualRuntime rt;
        SimDesktop sim{rt, home.string()};
        uint32_t display = sim.addDisplay("Main", Rect{0, 0, 1920, 1080}, 1, mainUUID);
        // Adding and removing five Spaces first uses up ids, so the new desktops cannot reuse the
        // first session's ids.
        for (int i = 0; i < 5; ++i) sim.removeSpace(sim.addSpace(display));
        uint64_t first = sim.addSpace(display);
        uint64_t second = sim.addSpace(display);
        ASSERT_NE(second, firstSpaceID);
        int32_t mail = sim.launchApp(kMail, "Mail");
        // The applications launch in the other order, so their pids differ from the first
        // session's; the saved order matches them by bundle identifier.
        int32_t editor = sim.launchApp(kEditor, "Editor");
        for (auto [pid, title, space] :
             {std::tuple{editor, "Draft", second}, std::tuple{mail, "Inbox", second},
              std::tuple{editor, "Notes", first}, std::tuple{mail, "Later", first}}) {
            sim.openWindow(pid, title, space);
        }
        auto [store, settings, model] = startSession(rt, sim);
        // The key comes out the same although the Space id changed, because it is built from the
        // display identifier and the desktop's position.
        EXPECT_EQ(desktopKey(second, *model->spaces), savedKey);
        EXPECT_EQ(describe(model->displayItemsBySpace->at(second)), (Lines{"Inbox", "Draft"}));
        // Without a saved order the first desktop's windows keep window order.
        EXPECT_EQ(describe(model->displayItemsBySpace->at(first)), (Lines{"Notes", "Later"}))
            << "the first desktop has no saved order";
    }
    std::filesystem::remove_all(home);
}

TEST_F(BarScenarioTest, AClickActivatesTheWindowAndTheSystemsReportConfirmsIt) {
    uint32_t doc = open(editor, "Doc", m1);
    uint32_t inbox = open(mail, "Inbox", m1);
    sim.focusWindow(inbox);
    start();
    ASSERT_EQ(bar(m1), (Lines{"Doc", "*Inbox"}));

    // The mark limits actions() to what the click itself asked for.
    size_t mark = sim.callLog.size();
    model->activateWindow(doc);
    rt.runUntilIdle();
    const std::string pid = std::to_string(editor);
    // The asserted order: yield activation to the editor, activate it from our process, activate
    // our own app, activate the editor, then set AXMain and AXFocused on the window and raise it.
    EXPECT_EQ(actions(mark),
              (Lines{"yield " + pid, "activateFrom " + pid, "NSApp.activate", "activate " + pid,
                     "AXMain=true " + w(doc), "AXFocused=true " + w(doc), "AXRaise " + w(doc)}));
    EXPECT_EQ(sim.frontmostPID(), editor);
    EXPECT_EQ(sim.windowsInListOrder().front()->id, doc);
    EXPECT_EQ(*model->focusedWindowID, doc);
    // The pending focus stays set until the store reports the activation.
    EXPECT_EQ(BarViewModelProbe::pendingFocusedWindowID(*model), doc);
    // The window was found at the first attempt, so no retry is scheduled.
    EXPECT_FALSE(BarViewModelProbe::activationRetry(*model));

    // The start-up code hands the activation to the store, whose change rebuilds the bar.
    store->handleAppActivated(editor);
    rt.runUntilIdle();
    // The store's report moves the focus mark from Inbox to Doc.
    EXPECT_EQ(bar(m1), (Lines{"*Doc", "Inbox"}));
    EXPECT_FALSE(BarViewModelProbe::pendingFocusedWindowID(*model)) << "confirmed";
}

TEST_F(BarScenarioTest, AWindowThatCannotBeFoundAtOnceIsTriedOnceMore150msLater) {
    uint32_t doc = open(editor, "Doc", m1);
    uint32_t inbox = open(mail, "Inbox", m1);
    sim.focusWindow(inbox);
    start();
    // The editor's window list cannot be read, so the first attempt finds no window to raise.
    simAX.faults(editor).windowListUnreadable = true;
    const Seconds clicked = rt.now();
    model->activateWindow(doc);
    EXPECT_EQ(*model->focusedWindowID, doc) << "the bar shows the click at once";
    rt.runUntilIdle();  // the application answers the first attempt at once
    EXPECT_EQ(countOf("AXRaise " + w(doc)), 0u);

    simAX.faults(editor).windowListUnreadable = false;  // the application has caught up
    // One microsecond before kActivationRetryDelay the retry has not run; at exactly the delay it
    // runs once and raises the window.
    rt.advanceTo(clicked + BarViewModel::kActivationRetryDelay - 1e-6);
    EXPECT_EQ(countOf("AXRaise " + w(doc)), 0u);
    rt.advanceTo(clicked + BarViewModel::kActivationRetryDelay);
    EXPECT_EQ(countOf("AXRaise " + w(doc)), 1u);
    EXPECT_EQ(countOf("AXMain=true " + w(doc)), 1u);
    rt.advance(5.0);
    EXPECT_EQ(countOf("AXRaise " + w(doc)), 1u) << "exactly one retry";
    // A successful retry leaves no rescan of the editor pending.
    EXPECT_FALSE(WindowStoreProbe::pendingScans(*store).contains(editor));
    EXPECT_EQ(BarViewModelProbe::pendingFocusedWindowID(*model), doc);
}

TEST_F(BarScenarioTest, AFailedRetryGivesUpThePendingFocusAndRescansTheApplication) {
    uint32_t doc = open(editor, "Doc", m1);
    uint32_t inbox = open(mail, "Inbox", m1);
    sim.focusWindow(inbox);
    start();
    simAX.faults(editor).windowListUnreadable = true;
    // With both faults set, every Accessibility request to the editor waits out the full time-out.
    simAX.faults(editor).unresponsive = true;  // it does not report its focused window either
    model->activateWindow(doc);
    // Each attempt waits out the default time-out on the application's worker.
    rt.advance(SimAccessibility::kDefaultMessagingTimeout + BarViewModel::kActivationRetryDelay);
    EXPECT_EQ(BarViewModelProbe::pendingFocusedWindowID(*model), doc)
        << "the retry is still waiting for its answer";
    rt.advance(SimAccessibility::kDefaultMessagingTimeout);
    // Once the retry's own time-out has passed, the pending focus is dropped and a rescan of the
    // editor is queued.
    EXPECT_FALSE(BarViewModelProbe::pendingFocusedWindowID(*model));
    EXPECT_TRUE(WindowStoreProbe::pendingScans(*store).contains(editor));
    EXPECT_EQ(*model->focusedWindowID, doc) << "the shown focus stays until the next refresh";
    model->refresh();
    // Without a pending focus, the refresh takes the store's focus, which is still Inbox.
    EXPECT_EQ(bar(m1), (Lines{"Doc", "*Inbox"}));
    EXPECT_EQ(countOf("AXRaise " + w(doc)), 0u);
}

TEST_F(BarScenarioTest, TwoQuickClicksLeaveTheSecondWindowInFront) {
    uint32_t doc = open(editor, "Doc", m1);
    uint32_t inbox = open(mail, "Inbox", m1);
    uint32_t notesWindow = open(notes, "Groceries", m1);
    sim.focusWindow(notesWindow);
    start();

    // The first application is slow to list its windows; it has caught up by the time its retry
    // would have run.
    simAX.faults(editor).windowListUnreadable = true;
    // The first click's window list is unreadable; 50 ms later the editor has recovered and a
    // second click targets Inbox.
    model->activateWindow(doc);
    rt.advance(0.05);
    simAX.faults(editor).windowListUnreadable = false;
    model->activateWindow(inbox);
    rt.advance(1.0);

    EXPECT_EQ(sim.frontmostPID(), mail);
    EXPECT_EQ(sim.windowsInListOrder().front()->id, inbox);
    EXPECT_GT(sim.window(inbox)->z, sim.window(doc)->z);
    // The editor's window is never raised, so the second click's activation stands at the front.
    EXPECT_EQ(countOf("AXRaise " + w(doc)), 0u);
    EXPECT_EQ(BarViewModelProbe::pendingFocusedWindowID(*model), inbox);
    EXPECT_FALSE(WindowStoreProbe::pendingScans(*store).contains(editor));
    store->handleAppActivated(mail);
    rt.runUntilIdle();
    EXPECT_EQ(bar(m1), (Lines{"Doc", "*Inbox", "Groceries"}));
}

TEST_F(BarScenarioTest, MinimiseCloseAndLaunchActOnTheSimulatedApplications) {
    uint32_t doc = open(editor, "Doc", m1);
    uint32_t inbox = open(mail, "Inbox", m1);
    sim.focusWindow(doc);
    start();
    ASSERT_EQ(bar(m1), (Lines{"*Doc", "Inbox"}));

    // A click on the focused chip minimises its window.
    model->minimizeWindow(doc);
    rt.runUntilIdle();
    EXPECT_TRUE(sim.window(doc)->minimized);
    // Minimising clears the shown focus at once, before any rescan.
    EXPECT_FALSE(*model->focusedWindowID);
    store->populate();  // the store's rescan picks up what the applications did
    rt.runUntilIdle();
    EXPECT_TRUE(chip(m1, doc).isMinimized);

    model->closeWindow(inbox);
    rt.runUntilIdle();
    // The closed window no longer exists in the simulator.
    EXPECT_FALSE(sim.window(inbox));
    store->populate();
    rt.runUntilIdle();
    EXPECT_EQ(model->chipsBySpace->at(m1).size(), 1u);

    // The installed application opens one window when it is launched.
    install("com.example.sketch", "Sketch", [](auto& a) { a.windowsOnLaunch = {"Untitled sketch"}; });
    model->launchApp("com.example.sketch");
    rt.runUntilIdle();
    ASSERT_TRUE(sim.frontmostPID());
    EXPECT_EQ(sim.app(*sim.frontmostPID())->bundleID, "com.example.sketch");
    store->populate();
    rt.runUntilIdle();
    // The launched application's window appears on m1, after Doc, and is marked focused.
    ASSERT_EQ(model->chipsBySpace->at(m1).size(), 2u);
    const ChipData& launched = model->chipsBySpace->at(m1).back();
    EXPECT_EQ(launched.windowTitle, "Untitled sketch");
    EXPECT_TRUE(launched.isFocused);
    // The name comes from the installed application's description.
    EXPECT_EQ(model->appName("com.example.sketch"), "Sketch");
}

}  // namespace
}  // namespace qv
