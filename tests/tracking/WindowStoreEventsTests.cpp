/*
 * Drives a WindowStore fixture through Accessibility notifications and checks its effect on
 * tracked windows, focus, pending rescans, reconcile state, lifecycle polling and the change
 * batches it publishes. The fixture tracks doc and notes of one application, and its deliver feeds
 * one event to the store. The tests read changes as the count of published batches and lastChange
 * as the latest batch. Move tests run a ManualRuntime clock to time the delayed Spaces refresh
 * after a window crosses screens. Creation tests check which new windows are admitted and which
 * values fall back to the window list.
 */
#include <gtest/gtest.h>

#include "support/StoreDesktop.h"

namespace qv {
namespace {

using testing::sameTimes;

using WindowStoreEventsTest = testing::StoreDesktopWithDocs;

// Notification names are matched exactly: AXApplicationActivated and the lower-case
// "axwindowmoved" are both ignored.
TEST_F(WindowStoreEventsTest, UnknownNotificationsChangeNothingAndPublishNothing) {
    deliver(event("AXApplicationActivated", doc));
    deliver(event("axwindowmoved", doc));
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(trackedIDs(), (std::set<uint32_t>{doc, notes}));
}

TEST_F(WindowStoreEventsTest, EachBatchTellsWhatItChanged) {
    using Windows = std::map<uint32_t, uint8_t>;
    // A batch matches only if its per-window flags and its focus and desktops flags are equal to
    // the expected ones and its catch-all anything flag is unset.
    auto told = [&](Windows windows, bool focus = false, bool desktops = false) {
        return lastChange.windows == windows && lastChange.focus == focus &&
               lastChange.desktops == desktops && !lastChange.anything;
    };
    sim.window(doc)->title = "Doc — edited";
    deliver(event("AXTitleChanged", doc));
    EXPECT_TRUE(told({{doc, StoreChange::retitled}}));
    sim.window(doc)->frame = Rect{300, 200, 800, 600};
    deliver(event("AXWindowMoved", doc));
    EXPECT_TRUE(told({{doc, StoreChange::moved}}));
    sim.activateApp(app);
    deliver(event("AXFocusedWindowChanged", doc));
    EXPECT_TRUE(told({}, true));
    std::vector<StoreChange> batches;
    Subscription keeping = store->changes.subscribe([&](const StoreChange& c) { batches.push_back(c); });
    // Minimising doc gives two batches: first doc minimised together with the focus dropped, then
    // the focus that the application reports for notes.
    deliver(event("AXWindowMiniaturized", doc));
    // The application is then asked which window took the focus: Notes, told on its own.
    ASSERT_EQ(batches.size(), 2u);
    lastChange = batches.front();
    EXPECT_TRUE(told({{doc, StoreChange::minimized}}, true));
    EXPECT_EQ(store->focusedWindowID(), notes);
    uint32_t report = open(app, "Report", s1);
    deliver(event("AXWindowCreated", report));
    EXPECT_TRUE(told({{report, StoreChange::added}}));
    batches.clear();
    // Destroying the focused notes likewise gives its removal with the focus, then a second batch
    // with the focus moved to report.
    deliver(event("AXUIElementDestroyed", notes));
    ASSERT_EQ(batches.size(), 2u);
    lastChange = batches.front();
    EXPECT_TRUE(told({{notes, StoreChange::removed}}, true));
    EXPECT_EQ(store->focusedWindowID(), report);
    sim.setWindowSpaces(report, {s2});
    // A Spaces refresh marks the window desktopsChanged and sets the desktops flag, without
    // touching focus.
    store->refreshSpaces();
    EXPECT_TRUE(told({{report, StoreChange::desktopsChanged}}, false, true));
}

// A destroy event without a window id leaves doc tracked, yet still publishes a batch.
TEST_F(WindowStoreEventsTest, DestroyedRemovesTheWindowItsStateAndTheFocusOnIt) {
    WindowStoreProbe::focusedWindowID(*store) = doc;
    AXWindowEvent withoutID = event("AXUIElementDestroyed", doc);
    withoutID.windowID.reset();
    deliver(withoutID);
    EXPECT_TRUE(tracks(doc));
    EXPECT_EQ(changes, 1);

    // With the id, the window, its reconcile entry and the focus on it all go.
    deliver(event("AXUIElementDestroyed", doc));
    EXPECT_FALSE(tracks(doc));
    EXPECT_FALSE(WindowStoreProbe::reconcileStateByWindowID(*store).contains(doc));
    EXPECT_EQ(store->focusedWindowID(), std::nullopt);
    EXPECT_EQ(changes, 2);

    // The focus on another window stays.
    WindowStoreProbe::focusedWindowID(*store) = notes;
    // Destroying an untracked id leaves the focus on notes.
    deliver(event("AXUIElementDestroyed", 4242));
    EXPECT_EQ(store->focusedWindowID(), notes);
}

// A readable new title is stored without scheduling a rescan.
TEST_F(WindowStoreEventsTest, TitleChangesAndUnreadableTitlesAskForARescan) {
    sim.window(doc)->title = "Doc — edited";
    deliver(event("AXTitleChanged", doc));
    EXPECT_EQ(tracked(doc).windowTitle, "Doc — edited");
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(WindowStoreProbe::pendingScans(*store).empty());

    failRead(simAX.windowElement(doc), "AXTitle");
    sim.window(doc)->title = "Doc — again";
    // An unreadable title keeps the old one, schedules a rescan of the owning app and still counts
    // as a change.
    deliver(event("AXTitleChanged", doc));
    EXPECT_EQ(tracked(doc).windowTitle, "Doc — edited");
    EXPECT_EQ(WindowStoreProbe::pendingScans(*store), std::set<int32_t>{app});
    EXPECT_EQ(changes, 2);
}

// The frame is replaced only when both position and size read back as the right types; each of the
// three events publishes, even when the frame stays.
TEST_F(WindowStoreEventsTest, ResizeTakesTheFrameOnlyWhenBothPartsCanBeRead) {
    sim.window(doc)->frame = Rect{100, 100, 1000, 700};
    deliver(event("AXWindowResized", doc));
    EXPECT_EQ(tracked(doc).frame, (Rect{100, 100, 1000, 700}));

    failRead(simAX.windowElement(doc), "AXSize");
    sim.window(doc)->frame = Rect{100, 100, 300, 300};
    deliver(event("AXWindowResized", doc));
    EXPECT_EQ(tracked(doc).frame, (Rect{100, 100, 1000, 700}));
    // A size answered as a point is no size.
    answer(simAX.windowElement(doc), "AXSize", SimAXAnswer{kAXErrorSuccess, Value::axPoint({300, 300})});
    deliver(event("AXWindowResized", doc));
    EXPECT_EQ(tracked(doc).frame, (Rect{100, 100, 1000, 700}));
    EXPECT_EQ(changes, 3);
}

// Miniaturising drops the focus only when it is on that window, tracked or not. Deminiaturising
// never restores it.
TEST_F(WindowStoreEventsTest, MiniaturiseClearsTheFocusOnTheWindowAndDeminiaturiseDoesNotSetIt) {
    WindowStoreProbe::focusedWindowID(*store) = doc;
    deliver(event("AXWindowMiniaturized", doc));
    EXPECT_TRUE(tracked(doc).isMinimized);
    EXPECT_EQ(store->focusedWindowID(), std::nullopt);
    deliver(event("AXWindowDeminiaturized", doc));
    EXPECT_FALSE(tracked(doc).isMinimized);
    EXPECT_EQ(store->focusedWindowID(), std::nullopt);
    // Of an untracked window that is focused, the focus goes all the same.
    WindowStoreProbe::focusedWindowID(*store) = 4242;
    deliver(event("AXWindowMiniaturized", 4242));
    EXPECT_EQ(store->focusedWindowID(), std::nullopt);
    EXPECT_EQ(changes, 3);
}

// sheet belongs to a process that is not frontmost, so nothing changes, though the event sequence
// still advances to 1.
TEST_F(WindowStoreEventsTest, FocusChangesCountOnlyForTheFrontmostProcess) {
    int32_t other = launch("com.example.other", "Other");
    uint32_t sheet = open(other, "Sheet", s1);
    sim.activateApp(app);
    deliver(event("AXFocusedWindowChanged", sheet));
    EXPECT_EQ(store->focusedWindowID(), std::nullopt);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(WindowStoreProbe::debugEventSequence(*store), 1u);

    deliver(event("AXFocusedWindowChanged", notes));
    EXPECT_EQ(store->focusedWindowID(), notes);
    EXPECT_EQ(changes, 1);

    // Without an id the application's focused window is read; unreadable, the focus stays.
    AXWindowEvent fromApp = event("AXFocusedWindowChanged", doc);
    fromApp.element = sim.platform().accessibility.createApplication(app);
    fromApp.windowID.reset();
    sim.raiseWindow(doc);
    deliver(fromApp);
    EXPECT_EQ(store->focusedWindowID(), doc);
    failRead(fromApp.element, "AXFocusedWindow");
    sim.raiseWindow(notes);
    deliver(fromApp);
    EXPECT_EQ(store->focusedWindowID(), doc);
    EXPECT_EQ(changes, 3);
}

// Removing a process that has no tracked windows publishes nothing, yet still drops its lifecycle
// entry, polling work and pending scan.
TEST_F(WindowStoreEventsTest, RemovingAProcessDropsItsWindowsPollingPendingScanAndFocus) {
    int32_t quiet = launch("com.example.quiet", "Quiet");
    store->startLifecycleMonitoring(quiet, 2.6);
    store->scheduleDeferredScan(quiet);
    store->removeWindows(quiet);
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(store->lifecycleByPID().contains(quiet));
    EXPECT_FALSE(WindowStoreProbe::lifecycleWorkByPID(*store).contains(quiet));
    EXPECT_TRUE(WindowStoreProbe::pendingScans(*store).empty());

    WindowStoreProbe::focusedWindowID(*store) = notes;
    store->startLifecycleMonitoring(app, 2.6);
    WorkItemPtr tick = WindowStoreProbe::lifecycleWorkByPID(*store).at(app);
    // For app, its windows and reconcile state go, the pending tick is cancelled and the focus on
    // notes is cleared, all in one batch.
    store->removeWindows(app);
    EXPECT_TRUE(store->windows().empty());
    EXPECT_TRUE(WindowStoreProbe::reconcileStateByWindowID(*store).empty());
    EXPECT_TRUE(tick->isCancelled());
    EXPECT_EQ(store->focusedWindowID(), std::nullopt);
    EXPECT_EQ(changes, 1);
}

// --- Moves and the Spaces refresh ---

class WindowStoreMoveTest : public WindowStoreEventsTest {
  protected:
    // A second display to the right of the main one, with its own Space, for moves that cross
    // screens.
    uint32_t side = sim.addDisplay("Side", Rect{1920, 0, 1440, 900});
    uint64_t sideSpace = sim.addSpace(side);

    // The window moves to a frame and the manager reports it.
    void move(uint32_t id, Rect frame) {
        sim.window(id)->frame = frame;
        deliver(event("AXWindowMoved", id));
    }
    size_t spaceRefreshes() const { return sim.callsNamed("SLSCopyManagedDisplaySpaces").size(); }
};

TEST_F(WindowStoreMoveTest, OnlyAMoveToAnotherScreenRefreshesTheSpacesAfterAFifthOfASecond) {
    // A move that stays on the same screen updates the frame and schedules no refresh.
    move(doc, Rect{300, 200, 800, 600});
    EXPECT_EQ(tracked(doc).frame, (Rect{300, 200, 800, 600}));
    EXPECT_EQ(WindowStoreProbe::pendingCrossScreenRefresh(*store), nullptr);
    EXPECT_EQ(changes, 1);

    sim.moveWindowToSpace(doc, sideSpace);  // carried to the side display, Spaces and all
    move(doc, sim.window(doc)->frame);
    ASSERT_NE(WindowStoreProbe::pendingCrossScreenRefresh(*store), nullptr);
    // Just before 0.2 s the window still lists s1; at 0.2 s the refresh reads sideSpace. That
    // makes three batches: the two moves and the refresh.
    rt.advanceTo(0.2 - 1e-9);
    EXPECT_EQ(tracked(doc).spaceIDs, std::set<uint64_t>{s1});
    rt.advanceTo(0.2);
    EXPECT_EQ(tracked(doc).spaceIDs, std::set<uint64_t>{sideSpace});
    EXPECT_EQ(changes, 3);  // the move, then the refresh
}

// Moves cross screens at 0, 0.1 and 0.2 s, and each one pushes the refresh back, so one listing is
// read at 0.4 s, 0.2 s after the last move, and no more follow.
TEST_F(WindowStoreMoveTest, ABurstOfMovesAcrossScreensGivesOneRefreshAfterTheLast) {
    size_t before = spaceRefreshes();
    move(doc, Rect{2000, 100, 800, 600});
    rt.advanceTo(0.1);
    move(doc, Rect{100, 100, 800, 600});
    rt.advanceTo(0.2);
    move(doc, Rect{2000, 100, 800, 600});
    rt.advanceTo(0.4 - 1e-9);
    EXPECT_EQ(spaceRefreshes(), before);
    rt.advanceTo(0.2 + 0.2);
    EXPECT_EQ(spaceRefreshes(), before + 1);
    rt.advance(5);
    EXPECT_EQ(spaceRefreshes(), before + 1);
}

// Leaving every screen counts as a change of screen and schedules a refresh.
TEST_F(WindowStoreMoveTest, LeavingEveryScreenRefreshesAndUntrackedWindowsCountAsFromNowhere) {
    move(doc, Rect{-5000, -5000, 800, 600});
    EXPECT_NE(WindowStoreProbe::pendingCrossScreenRefresh(*store), nullptr);
    rt.advance(1);

    // Nowhere to nowhere: nothing. An untracked window landing on a screen: a refresh.
    WindowStoreProbe::pendingCrossScreenRefresh(*store).reset();
    // Moving from off-screen to somewhere else off-screen schedules nothing.
    move(doc, Rect{-6000, -5000, 800, 600});
    EXPECT_EQ(WindowStoreProbe::pendingCrossScreenRefresh(*store), nullptr);
    int32_t other = launch("com.example.other", "Other");
    uint32_t stray = open(other, "Stray", s1);
    // An untracked window counts as coming from nowhere, so landing on a screen schedules a
    // refresh even though the window stays untracked.
    move(stray, Rect{200, 200, 500, 500});
    EXPECT_FALSE(tracks(stray));
    EXPECT_NE(WindowStoreProbe::pendingCrossScreenRefresh(*store), nullptr);
}

// Displays stacked vertically: a wide one above the main display, two side by side below it. A
// window carried from one lower display to the other changes screens; read without turning the
// window-server frame into screen coordinates, both places would look like the upper display.
TEST(WindowStoreStackedDisplaysTest, AMoveBetweenDisplaysBelowTheMainOneIsSeen) {
    ManualRuntime rt;
    SimDesktop sim(rt);
    uint32_t mainDisplay = sim.addDisplay("Main", Rect{0, 0, 1920, 1080});
    sim.addDisplay("Above", Rect{0, -1080, 3840, 1080});
    uint32_t left = sim.addDisplay("Below left", Rect{0, 1080, 1920, 1080});
    uint32_t right = sim.addDisplay("Below right", Rect{1920, 1080, 1920, 1080});
    sim.addSpace(mainDisplay);
    uint64_t leftSpace = sim.addSpace(left);
    sim.addSpace(right);
    int32_t app = sim.launchApp(std::string("com.example.app"), "App");
    SimWindowSpec spec;
    spec.pid = app;
    spec.title = "Doc";
    // The frame at y 1200 lies on the lower left display.
    spec.frame = Rect{100, 1200, 800, 600};
    spec.space = leftSpace;
    uint32_t doc = sim.openWindow(spec);
    auto store = WindowStore::create(sim.platform());
    store->populate();
    rt.runUntilIdle();

    AXWindowEvent moved{"AXWindowMoved", app, sim.accessibility().windowElement(doc), doc};
    sim.window(doc)->frame = Rect{500, 1300, 800, 600};  // within the left one
    store->handleAXEvent(moved);
    rt.runUntilIdle();
    EXPECT_EQ(WindowStoreProbe::pendingCrossScreenRefresh(*store), nullptr);

    sim.window(doc)->frame = Rect{2100, 1200, 800, 600};  // onto the right one
    store->handleAXEvent(moved);
    rt.runUntilIdle();
    EXPECT_NE(WindowStoreProbe::pendingCrossScreenRefresh(*store), nullptr);
}

// --- Window creation ---

class WindowCreationTest : public WindowStoreEventsTest {
  protected:
    // Opens a window for app and delivers its creation event; tweak changes the spec before the
    // window opens.
    uint32_t create(std::string title, uint64_t space, Rect frame = {200, 200, 700, 500},
                    std::function<void(SimWindowSpec&)> tweak = {}) {
        uint32_t id = open(app, std::move(title), space, frame, std::move(tweak));
        deliver(event("AXWindowCreated", id));
        return id;
    }
};

// An admitted window takes its pid, names, title, frame and Spaces from the simulation, gets an
// active reconcile state and adds no rescan.
TEST_F(WindowCreationTest, ANewStandardWindowIsTrackedAndMonitoringStarts) {
    uint32_t id = create("Report", s2);
    ASSERT_TRUE(tracks(id));
    const TrackedWindow& w = tracked(id);
    EXPECT_EQ(w.pid, app);
    EXPECT_EQ(w.appName, "App");
    EXPECT_EQ(w.bundleIdentifier, "com.example.app");
    EXPECT_EQ(w.windowTitle, "Report");
    EXPECT_EQ(w.frame, (Rect{200, 200, 700, 500}));
    EXPECT_FALSE(w.isMinimized);
    EXPECT_EQ(w.spaceIDs, std::set<uint64_t>{s2});
    EXPECT_TRUE(WindowStoreProbe::reconcileStateByWindowID(*store).at(id).isActive());
    EXPECT_TRUE(WindowStoreProbe::pendingScans(*store).empty());
    EXPECT_EQ(changes, 1);

    // Window activity starts polling with a tick a fifth of a second later.
    ASSERT_TRUE(store->lifecycleByPID().contains(app));
    // Polling for the app begins in the launching phase, with its first tick due at 0.2 s.
    EXPECT_EQ(store->lifecycleByPID().at(app).phase, WindowStore::PIDLifecyclePhase::launching);
    EXPECT_EQ(rt.nextDeadline(), 0.2);
}

// A creation event for a tracked window marks it active again and re-reads its Spaces, but leaves
// the title as "Doc".
TEST_F(WindowCreationTest, ACreationEventOfATrackedWindowOnlyRenewsItsSpacesAndState) {
    WindowStoreProbe::reconcileStateByWindowID(*store)[doc] = Reconcile::missing(0, 1);
    sim.window(doc)->title = "Renamed";
    sim.setWindowSpaces(doc, {s1, s2});
    deliver(event("AXWindowCreated", doc));
    EXPECT_EQ(tracked(doc).spaceIDs, (std::set<uint64_t>{s1, s2}));
    EXPECT_EQ(tracked(doc).windowTitle, "Doc");
    EXPECT_TRUE(WindowStoreProbe::reconcileStateByWindowID(*store).at(doc).isActive());

    // Listed on no Space (minimised, say): the Spaces it has stay.
    sim.setWindowMinimized(doc, true);
    // A minimised window is listed on no Space, and an empty set does not replace the Spaces it
    // already has.
    deliver(event("AXWindowCreated", doc));
    EXPECT_EQ(tracked(doc).spaceIDs, (std::set<uint64_t>{s1, s2}));
    EXPECT_TRUE(WindowStoreProbe::pendingScans(*store).empty());
    EXPECT_EQ(changes, 2);
}

// Each rejected window is left untracked but schedules a rescan of app and publishes a batch: a
// width of 39 is under the 40 minimum, Space 0 means no Space yet, and the panel, the modal alert
// and layer 8 fail the window checks.
TEST_F(WindowCreationTest, WindowsThatCannotBeAdmittedYetAskForARescan) {
    struct Case {
        const char* what;
        std::function<uint32_t()> make;
    };
    const std::vector<Case> cases = {
        {"too narrow",
         [&] {
             return create("Narrow", s1, {10, 10, 39, 500});
         }},
        {"on no Space yet", [&] { return create("Nowhere", 0); }},
        {"not a standard window",
         [&] {
             return create("Panel", s1, {10, 10, 400, 400}, [](auto& s) { s.subrole = "AXFloatingWindow"; });
         }},
        {"modal",
         [&] {
             return create("Alert", s1, {10, 10, 400, 400}, [](auto& s) { s.modal = true; });
         }},
        {"not on layer 0",
         [&] {
             return create("Overlay", s1, {10, 10, 400, 400}, [](auto& s) { s.layer = 8; });
         }},
    };
    for (const Case& c : cases) {
        WindowStoreProbe::pendingScans(*store).clear();
        uint32_t id = c.make();
        EXPECT_FALSE(tracks(id)) << c.what;
        EXPECT_EQ(WindowStoreProbe::pendingScans(*store), std::set<int32_t>{app}) << c.what;
    }
    EXPECT_EQ(changes, static_cast<int>(cases.size()));
}

TEST_F(WindowCreationTest, AnElementWithoutAnIDAsksForARescan) {
    sim.missingEntryPoints.insert("_AXUIElementGetWindow");
    // The store is rebuilt so that the missing entry point applies, leaving the AXWindowNumber
    // answer of 0 as the only way to get an id.
    store = makeStore();
    uint32_t id = open(app, "Doc 2", s1);
    answer(simAX.windowElement(id), "AXWindowNumber", SimAXAnswer{kAXErrorSuccess, Value::number(0)});
    AXWindowEvent e = event("AXWindowCreated", id);
    e.windowID.reset();
    deliver(e);
    EXPECT_FALSE(tracks(id));
    EXPECT_EQ(WindowStoreProbe::pendingScans(*store), std::set<int32_t>{app});
}

// An unreadable title falls back to the window list's name, and to an empty string when the list
// has none.
TEST_F(WindowCreationTest, TitleFallsBackToTheWindowListThenToEmpty) {
    uint32_t named = open(app, "From the list", s1);
    failRead(simAX.windowElement(named), "AXTitle");
    deliver(event("AXWindowCreated", named));
    EXPECT_EQ(tracked(named).windowTitle, "From the list");

    uint32_t untitled = open(app, "", s1);
    failRead(simAX.windowElement(untitled), "AXTitle");
    deliver(event("AXWindowCreated", untitled));
    EXPECT_EQ(tracked(untitled).windowTitle, "");

    // A frame that cannot be read through Accessibility comes from the window list.
    uint32_t framed = open(app, "Framed", s1, {50, 60, 700, 500});
    // An unreadable position makes the whole frame come from the window list.
    failRead(simAX.windowElement(framed), "AXPosition");
    deliver(event("AXWindowCreated", framed));
    EXPECT_EQ(tracked(framed).frame, (Rect{50, 60, 700, 500}));
}

// With pid 0, the window is not admitted, but the rescan is scheduled for the owner that the
// window server reports.
TEST_F(WindowCreationTest, AWindowIsStoredUnderItsWindowServerOwnerNotAnUnreadEventPid) {
    // The observer manager could not read the element's pid: the event says 0.
    uint32_t id = open(app, "Report", s1);
    AXWindowEvent e = event("AXWindowCreated", id);
    e.pid = 0;
    deliver(e);
    EXPECT_FALSE(tracks(id));
    EXPECT_EQ(WindowStoreProbe::pendingScans(*store), std::set<int32_t>{app});

    // The owner's rescan admits it, under the owner and with the owner's bundle.
    rt.advance(0.3);
    ASSERT_TRUE(tracks(id));
    EXPECT_EQ(tracked(id).pid, app);
    EXPECT_EQ(tracked(id).bundleIdentifier, "com.example.app");
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// When the frontmost app's focused window cannot be read, the focus stays if it is one of that
// app's windows and is cleared, with a published batch, if it belongs to another app.
TEST_F(WindowStoreEventsTest, AnUnreadableFocusFromTheFrontmostAppClearsAnotherAppsFocus) {
    int32_t other = launch("com.example.other", "Other");
    uint32_t sheet = open(other, "Sheet", s1);
    populate();
    ASSERT_TRUE(store->windows().contains(sheet));
    sim.activateApp(app);
    AXWindowEvent fromApp = event("AXFocusedWindowChanged", doc);
    fromApp.element = sim.platform().accessibility.createApplication(app);
    fromApp.windowID.reset();
    failRead(fromApp.element, "AXFocusedWindow");

    WindowStoreProbe::focusedWindowID(*store) = doc;  // the app's own focus stays
    deliver(fromApp);
    EXPECT_EQ(store->focusedWindowID(), doc);

    WindowStoreProbe::focusedWindowID(*store) = sheet;  // another app's chip must not stay focused
    int before = changes;
    deliver(fromApp);
    EXPECT_EQ(store->focusedWindowID(), std::nullopt);
    EXPECT_EQ(changes, before + 1);
}

}  // namespace
}  // namespace qv
