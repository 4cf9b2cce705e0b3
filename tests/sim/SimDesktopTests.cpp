/*
 * Checks the simulated window server, desktops and displays through the platform calls an
 * application makes. The fixture extends a two-desktop world with one application, App, whose
 * windows open places on a chosen desktop. Window listings are checked for order (front to back,
 * on-screen first), keys, permission effects and staleness. Desktop switches take
 * kDesktopSwitchSeconds on the manual clock, and only the last one requested lands. Removing,
 * moving and reconnecting displays re-derives window, panel and pointer frames. Overrides and
 * missingEntryPoints replace or hide window-server answers, and the last test reaches the same
 * world through the backend's WorldDriver.
 */
#include <gtest/gtest.h>

#include "sim/SimAccessibility.h"
#include "sim/SimWindowing.h"
#include "support/SimDesktops.h"
#include "ui/Panel.h"

namespace qv {
namespace {

// Builds on a world with two desktops, s1 and s2, on display; launch and the four-argument open
// come from the base.
class SimDesktopTest : public testing::TwoDesktops {
  protected:
    Platform& p = sim.platform();
    int32_t app = launch("com.example.app", "App");

    // Opens a window of app with an 800×600 frame at (100, 100), unless another frame is given.
    uint32_t open(std::string title, uint64_t space, Rect frame = {100, 100, 800, 600}) {
        return TwoDesktops::open(app, std::move(title), space, frame);
    }
    // Dereferences v and its number array without checks, so it is only for answers expected to be
    // present numeric arrays.
    static std::vector<uint64_t> ids(const std::optional<Value>& v) {
        std::vector<uint64_t> out;
        auto numbers = v->asNumberArray();
        for (auto& n : *numbers) out.push_back(n.uint64Value());
        return out;
    }
};

TEST_F(SimDesktopTest, WindowListEntriesCarryThePlatformKeysFrontToBackOnScreenFirst) {
    // The windows are opened in the order back, other, front. The listing must put front before
    // back by stacking and put other last, since it is off screen on s2.
    uint32_t back = open("Back", s1);
    uint32_t other = open("Other desktop", s2);
    uint32_t front = open("Front", s1);
    auto list = p.windowServer.copyWindowList(windowlist::kOptionExcludeDesktopElements, 0);
    ASSERT_TRUE(list);
    const auto& entries = *list->asArray();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0]["kCGWindowNumber"].asNumberObject()->uint32Value(), front);
    EXPECT_EQ(entries[1]["kCGWindowNumber"].asNumberObject()->uint32Value(), back);
    EXPECT_EQ(entries[2]["kCGWindowNumber"].asNumberObject()->uint32Value(), other);
    EXPECT_EQ(entries[0]["kCGWindowOwnerName"], Value::string("App"));
    EXPECT_EQ(entries[0]["kCGWindowName"], Value::string("Front"));
    EXPECT_EQ(entries[0]["kCGWindowIsOnscreen"], Value::boolean(true));
    // An off-screen window's entry omits the on-screen key rather than carrying false.
    EXPECT_FALSE(entries[2].has("kCGWindowIsOnscreen"));
    EXPECT_EQ(*rectFromDictionary(entries[0]["kCGWindowBounds"]), (Rect{100, 100, 800, 600}));

    // kOptionOnScreenOnly drops other, and kOptionOnScreenAboveWindow relative to back leaves only
    // front.
    auto onScreen = p.windowServer.copyWindowList(windowlist::kOptionOnScreenOnly, 0);
    EXPECT_EQ(onScreen->asArray()->size(), 2u);
    auto above = p.windowServer.copyWindowList(windowlist::kOptionOnScreenAboveWindow, back);
    ASSERT_EQ(above->asArray()->size(), 1u);
    EXPECT_EQ((*above->asArray())[0]["kCGWindowNumber"].asNumberObject()->uint32Value(), front);
}

// The listing hands out an unchanged window's entry again: every change must still show.
TEST_F(SimDesktopTest, AListingAfterAChangeTellsTheWindowAsItNowIs) {
    const uint32_t doc = open("Doc", s1);
    // Looks doc up in a fresh listing each time and gives an empty Value if it is absent.
    auto entry = [&] {
        auto list = p.windowServer.copyWindowList(windowlist::kOptionExcludeDesktopElements, 0);
        for (const Value& e : *list->asArray()) {
            if (e["kCGWindowNumber"].asNumberObject()->uint32Value() == doc) return e;
        }
        return Value();
    };
    EXPECT_EQ(entry()["kCGWindowName"], Value::string("Doc"));
    sim.setWindowTitle(doc, "Doc, edited");
    EXPECT_EQ(entry()["kCGWindowName"], Value::string("Doc, edited"));
    sim.setWindowFrame(doc, Rect{10, 20, 300, 200});
    EXPECT_EQ(*rectFromDictionary(entry()["kCGWindowBounds"]), (Rect{10, 20, 300, 200}));
    EXPECT_TRUE(entry().has("kCGWindowIsOnscreen"));
    // A desktop switch lands only after its delay. One second is enough here, after which doc is
    // off screen.
    sim.switchToSpace(s2);
    rt.advance(1);
    EXPECT_FALSE(entry().has("kCGWindowIsOnscreen"));
    // Withdrawing permission removes the window name even from the entry of a window already
    // listed.
    sim.setScreenRecordingGranted(false);
    EXPECT_FALSE(entry().has("kCGWindowName"));
}

TEST_F(SimDesktopTest, WithoutScreenRecordingOnlyOurOwnWindowsHaveNames) {
    open("Doc", s1);
    SimWindowSpec panel;
    // A window owned by our own process, whose name survives without permission.
    panel.pid = sim.ownPID();
    panel.title = "Bar";
    panel.space = s1;
    sim.openWindow(panel);
    sim.setScreenRecordingGranted(false);
    // Entries are keyed by owner name. App's window maps to an empty Value, while our own window
    // keeps Bar.
    std::map<std::string, Value> names;
    auto list = p.windowServer.copyWindowList(windowlist::kOptionExcludeDesktopElements, 0);
    for (const Value& entry : *list->asArray())
        names[*entry["kCGWindowOwnerName"].asString()] = entry["kCGWindowName"];
    EXPECT_EQ(names["App"], Value());
    EXPECT_EQ(names["QuillVorn"], Value::string("Bar"));
}

TEST_F(SimDesktopTest, PerSpaceListingLeavesMinimisedWindowsOutButTheirSpacesAreKnown) {
    uint32_t a = open("A", s1);
    uint32_t minimised = open("M", s1);
    sim.setWindowMinimized(minimised, true);
    // The tag masks and the option value are passed as given, and the listing for s1 leaves out
    // the minimised window.
    uint64_t set = 0, clear = 0x4000000000ull;
    auto listed = p.windowServer.copyWindowsWithOptionsAndTags(sim.connectionID(), 0,
                                                               numberArray(std::vector{s1}), 2, &set, &clear);
    EXPECT_EQ(ids(listed), std::vector<uint64_t>{a});
    // The spaces lookup still answers for the minimised window, while an argument that is not a
    // number array gets no answer.
    auto spaces =
        p.windowServer.copySpacesForWindows(sim.connectionID(), 7, numberArray(std::vector{minimised}));
    EXPECT_EQ(ids(spaces), std::vector<uint64_t>{s1});
    EXPECT_FALSE(p.windowServer.copySpacesForWindows(sim.connectionID(), 7, Value::string("x")));

    // The windows of an application that quits leave the listing with it.
    sim.terminateApp(app);
    listed = p.windowServer.copyWindowsWithOptionsAndTags(sim.connectionID(), 0, numberArray(std::vector{s1}),
                                                          2, &set, &clear);
    EXPECT_TRUE(ids(listed).empty());
}

TEST_F(SimDesktopTest, ARaiseBetweenListingsReordersTheWholeListAndEachDesktops) {
    // a and b go on s2, back and front on s1. Newer windows start above older ones, so s2 lists b
    // before a.
    uint32_t a = open("A", s2), b = open("B", s2), back = open("Back", s1), front = open("Front", s1);
    // A space of 0 means the whole list; any other value gives one desktop's windows in list
    // order.
    auto order = [&](uint64_t space) {
        std::vector<uint32_t> out;
        for (const SimWindow* w : space ? sim.windowsOnSpaceInListOrder(space) : sim.windowsInListOrder())
            out.push_back(w->id);
        return out;
    };
    EXPECT_EQ(order(s2), (std::vector<uint32_t>{b, a}));
    sim.raiseWindow(a);
    // Raising a and then back puts back on top. The whole list still shows s1's on-screen windows
    // before the off-screen a and b, and s2's own order now has a above b.
    sim.raiseWindow(back);
    EXPECT_EQ(order(0), (std::vector<uint32_t>{back, front, a, b}));  // on screen first
    EXPECT_EQ(order(s2), (std::vector<uint32_t>{a, b}));
    // Closing a window also removes it from its desktop's order.
    sim.closeWindow(back);
    EXPECT_EQ(order(s1), (std::vector<uint32_t>{front}));
}

TEST_F(SimDesktopTest, ManagedDisplaySpacesPerDisplayOrOneMainEntry) {
    // A second display with the full-screen desktop s3 gives the listing one entry per display.
    uint32_t side = sim.addDisplay("Side", Rect{1920, 0, 1440, 900});
    uint64_t s3 = sim.addSpace(side, kSimSpaceTypeFullScreen);
    sim.switchToSpace(s2);
    // finishDesktopSwitches lands the switch to s2 without advancing time, so Current Space reads
    // s2.
    sim.finishDesktopSwitches();
    auto listing = p.windowServer.copyManagedDisplaySpaces(sim.connectionID());
    ASSERT_TRUE(listing && listing->asDictionaryArray());
    const auto& displays = *listing->asArray();
    ASSERT_EQ(displays.size(), 2u);
    EXPECT_EQ(*displays[0]["Display Identifier"].asString(), sim.display(display)->uuid);
    EXPECT_EQ(displays[0]["Current Space"]["id64"].asNumberObject()->uint64Value(), s2);
    EXPECT_EQ(displays[0]["Spaces"].asArray()->size(), 2u);
    EXPECT_EQ((*displays[1]["Spaces"].asArray())[0]["type"].asNumberObject()->int64Value(), 4);
    EXPECT_EQ((*displays[1]["Spaces"].asArray())[0]["ManagedSpaceID"].asNumberObject()->uint64Value(), s3);

    // With separate spaces off, all three desktops are listed under one entry named Main.
    sim.setDisplaysHaveSeparateSpaces(false);
    auto shared = p.windowServer.copyManagedDisplaySpaces(sim.connectionID());
    ASSERT_EQ(shared->asArray()->size(), 1u);
    EXPECT_EQ((*shared->asArray())[0]["Display Identifier"], Value::string("Main"));
    EXPECT_EQ((*shared->asArray())[0]["Spaces"].asArray()->size(), 3u);
}

TEST_F(SimDesktopTest, ScreensPutThePrimaryFirstAndFlipDisplaysStackedAbove) {
    // A separate world on the same runtime, in which Upper is added before the primary display and
    // lies above it.
    SimDesktop stacked(rt);
    uint32_t upper = stacked.addDisplay("Upper", Rect{200, -900, 1440, 900}, 7);
    uint32_t primary = stacked.addDisplay("Primary", Rect{0, 0, 1920, 1080}, 3);
    auto screens = stacked.platform().displays.screens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].localizedName, "Primary");
    EXPECT_EQ(screens[0].frame, (Rect{0, 0, 1920, 1080}));
    // Frames flip to a bottom-left origin based on the primary's height: y = 1080 − (−900 + 900) =
    // 1080, so Upper sits at y 1080.
    EXPECT_EQ(screens[1].frame, (Rect{200, 1080, 1440, 900}));
    // Upper's visible frame is 25 points shorter than its 900-point frame.
    EXPECT_EQ(screens[1].visibleFrame.height(), 875);
    EXPECT_EQ(screens[1].deviceDescription["NSScreenNumber"].asNumberObject()->uint32Value(), upper);
    EXPECT_EQ(stacked.platform().displays.mainDisplayID(), primary);
    std::vector<uint32_t> active;
    // getActiveDisplayList returns 0 and here lists Upper before the primary, unlike screens,
    // which puts the primary first.
    EXPECT_EQ(stacked.platform().displays.getActiveDisplayList(32, active), 0);
    EXPECT_EQ(active, (std::vector<uint32_t>{upper, primary}));
}

TEST_F(SimDesktopTest, SpaceMembershipCallsChangeTheWorldUnlessRefusedAndAreLogged) {
    uint32_t w = open("W", s1);
    Value windows = numberArray(std::vector{w});
    // Adding the window to s2 makes it a member of both desktops, and removing it from s1 leaves
    // only s2.
    EXPECT_EQ(p.windowServer.addWindowsToSpaces(sim.connectionID(), windows, numberArray(std::vector{s2})),
              0);
    EXPECT_EQ(sim.window(w)->spaces, (std::set<uint64_t>{s1, s2}));
    p.windowServer.removeWindowsFromSpaces(sim.connectionID(), windows, numberArray(std::vector{s1}));
    EXPECT_EQ(sim.window(w)->spaces, (std::set<uint64_t>{s2}));

    // A refused add answers nonzero and changes nothing, yet it is still logged, so two adds are
    // recorded.
    sim.overrides.refuseAddWindowsToSpaces = true;
    EXPECT_NE(p.windowServer.addWindowsToSpaces(sim.connectionID(), windows, numberArray(std::vector{s1})),
              0);
    EXPECT_EQ(sim.window(w)->spaces, (std::set<uint64_t>{s2}));
    EXPECT_EQ(sim.callsNamed("CGSAddWindowsToSpaces").size(), 2u);
    EXPECT_EQ(sim.callsNamed("CGSRemoveWindowsFromSpaces").size(), 1u);
}

TEST_F(SimDesktopTest, OverridesReplaceAnswersWithRawValuesOrNoResult) {
    // An override's answer is returned as it stands, even a value that is not a listing.
    sim.overrides.managedDisplaySpaces = [] { return std::optional<Value>(Value::string("garbage")); };
    EXPECT_EQ(*p.windowServer.copyManagedDisplaySpaces(1), Value::string("garbage"));
    // An override that returns an empty optional makes the call report no result.
    sim.overrides.windowList = [](uint32_t) { return std::optional<Value>(); };
    EXPECT_FALSE(p.windowServer.copyWindowList(0, 0));
    // missingEntryPoints hides a known entry point, and a name the simulation never had is absent
    // too.
    sim.missingEntryPoints.insert("SLSWindowIteratorAdvance");
    EXPECT_FALSE(p.windowServer.hasEntryPoint("SLSWindowIteratorAdvance"));
    EXPECT_TRUE(p.windowServer.hasEntryPoint("SLSWindowQueryWindows"));
    EXPECT_FALSE(p.windowServer.hasEntryPoint("SLSNoSuchCall"));
}

TEST_F(SimDesktopTest, EdgeReservationsAreRecordedAndClearedWithZero) {
    // The last argument is recorded per desktop; the arguments before it are passed as given.
    p.windowServer.spaceSetEdgeReservation(sim.connectionID(), s1, 2, 0, 0, 0, 44);
    EXPECT_EQ(sim.edgeReservations.at(s1), 44);
    // A reservation of zero removes the desktop's entry instead of storing 0.
    p.windowServer.spaceSetEdgeReservation(sim.connectionID(), s1, 2, 0, 0, 0, 0);
    EXPECT_FALSE(sim.edgeReservations.contains(s1));
}

TEST_F(SimDesktopTest, WorkspaceFollowsLaunchActivationAndTermination) {
    std::vector<std::string> heard;
    auto sub = p.workspace.notificationCenter().addObserver(
        notifications::kWorkspaceDidTerminateApplication, nullptr, [&](const Notification& n) {
            heard.push_back(std::to_string(
                n.userInfo[notifications::kWorkspaceApplicationKey].asNumberObject()->int32Value()));
        });
    // After activating app, it is frontmost and marked active.
    open("W", s1);
    sim.activateApp(app);
    ASSERT_TRUE(p.workspace.frontmostApplication());
    EXPECT_EQ(p.workspace.frontmostApplication()->processIdentifier, app);
    EXPECT_TRUE(p.workspace.runningApplication(app)->isActive);

    // Terminating app leaves no frontmost application in this world, removes all of its windows
    // and announces app's pid exactly once.
    sim.terminateApp(app);
    EXPECT_FALSE(p.workspace.frontmostApplication());
    EXPECT_FALSE(p.workspace.runningApplication(app));
    EXPECT_TRUE(sim.windows().empty());
    EXPECT_EQ(heard, std::vector<std::string>{std::to_string(app)});

    // Our own process is listed as an accessory application.
    auto own = p.workspace.runningApplication(p.system.currentProcessID());
    ASSERT_TRUE(own);
    EXPECT_EQ(own->activationPolicy, ActivationPolicy::accessory);
}

TEST_F(SimDesktopTest, ADesktopSwitchLandsAtItsEndAndALaterOneTakesItsPlace) {
    // Each announced change of the active desktop increments changes.
    const uint64_t s3 = sim.addSpace(display);
    int changes = 0;
    auto observer = sim.workspaceNotifications().addObserver(
        notifications::kWorkspaceActiveSpaceDidChange, nullptr, [&](const Notification&) { ++changes; });
    const uint32_t held = open("Held", s1);
    // Held is grabbed at a point inside its frame, so it is carried to whichever desktop the
    // switch lands on.
    ASSERT_TRUE(sim.grabWindow(held, Point{300, 110}));
    sim.switchToSpace(s2);
    rt.advance(0.2);
    EXPECT_TRUE(sim.isActiveSpace(s1));
    // The second request restarts the delay from here. At 0.2 + kDesktopSwitchSeconds − 0.01
    // seconds after the first request, s1 is still shown and nothing has been announced.
    sim.switchToSpace(s3);  // starts afresh
    rt.advance(SimDesktop::kDesktopSwitchSeconds - 0.01);
    EXPECT_TRUE(sim.isActiveSpace(s1));
    EXPECT_EQ(changes, 0);
    rt.advance(0.01);
    EXPECT_TRUE(sim.isActiveSpace(s3));
    // The held window is moved only at the end, and onto s3 alone.
    EXPECT_EQ(sim.window(held)->spaces, std::set<uint64_t>{s3});  // taken along at the end
    EXPECT_EQ(changes, 1);

    // Taken back to the desktop shown, a switch is still announced.
    sim.switchToSpace(s2);
    rt.advance(0.1);
    sim.switchToSpace(s3);
    rt.advance(SimDesktop::kDesktopSwitchSeconds);
    EXPECT_TRUE(sim.isActiveSpace(s3));
    EXPECT_EQ(changes, 2);
}

// The frontmost application without a window on the desktop switched to gives way to the owner of
// its front window; one with a window there stays. Activating an application whose windows are
// all on a desktop not shown switches there, Finder's excepted.
TEST_F(SimDesktopTest, TheFrontmostApplicationFollowsTheDesktopShown) {
    const int32_t other = launch("com.example.other", "Other");
    const int32_t finder = launch("com.apple.finder", "Finder");
    open("Here", s1);
    TwoDesktops::open(other, "There", s2);
    TwoDesktops::open(finder, "Folder", s2);
    TwoDesktops::open(other, "Behind", s2);
    // app is frontmost with its only window on s1. On s2, other's Behind was opened last and is in
    // front.
    sim.activateApp(app);
    sim.switchToSpace(s2);
    rt.advance(SimDesktop::kDesktopSwitchSeconds);
    EXPECT_EQ(sim.frontmostPID(), other);  // "Behind" is in front there

    // All of app's windows are on s1, so activating it starts a switch back there, which lands
    // after the delay.
    sim.activateApp(app);
    EXPECT_TRUE(sim.isActiveSpace(s2));  // the switch takes its time
    rt.advance(SimDesktop::kDesktopSwitchSeconds);
    EXPECT_TRUE(sim.isActiveSpace(s1));
    EXPECT_EQ(sim.frontmostPID(), app);
    sim.activateApp(finder);  // its desktop is on s1 too
    rt.advance(SimDesktop::kDesktopSwitchSeconds);
    EXPECT_TRUE(sim.isActiveSpace(s1));
    EXPECT_EQ(sim.frontmostPID(), finder);
    sim.switchToSpace(s2);  // Finder has a window there: it stays
    rt.advance(SimDesktop::kDesktopSwitchSeconds);
    EXPECT_EQ(sim.frontmostPID(), finder);
}

// Raised through Accessibility, a window of the frontmost application on a desktop not shown takes
// its display there; one of an application behind does not.
TEST_F(SimDesktopTest, RaisingAFrontmostApplicationsWindowElsewhereSwitchesToItsDesktop) {
    const int32_t other = launch("com.example.other", "Other");
    open("Here", s1);
    const uint32_t away = open("Away", s2);
    // Behind belongs to other, which is behind app, so raising it leaves the display on s1.
    const uint32_t behind = TwoDesktops::open(other, "Behind", s2);
    TwoDesktops::open(other, "Front", s1);
    sim.activateApp(app);
    Accessibility& ax = p.accessibility;
    EXPECT_EQ(ax.performAction(sim.accessibility().windowElement(behind), "AXRaise"), kAXErrorSuccess);
    rt.advance(SimDesktop::kDesktopSwitchSeconds);
    EXPECT_TRUE(sim.isActiveSpace(s1));
    // Away belongs to the frontmost app, so raising it switches to s2 after the delay and makes
    // Away app's focused window.
    EXPECT_EQ(ax.performAction(sim.accessibility().windowElement(away), "AXRaise"), kAXErrorSuccess);
    rt.advance(SimDesktop::kDesktopSwitchSeconds);
    EXPECT_TRUE(sim.isActiveSpace(s2));
    EXPECT_EQ(sim.accessibility().focusedWindow(app), away);
}

// A display moved or resized keeps its windows where they are; one left on no display comes onto
// it as from an unplugged one, after the change is told.
TEST_F(SimDesktopTest, AWindowAMovedDisplayLeavesOnNoDisplayComesBackOntoIt) {
    const uint32_t side = sim.addDisplay("Side", Rect{1920, 0, 1440, 900});
    const uint64_t sideSpace = sim.addSpace(side);
    // Kept lies at x 2000 to 2600 and Left at x 2900 to 3300 on the side display, which spans x
    // 1920 to 3360.
    const uint32_t kept = open("Kept", sideSpace, Rect{2000, 100, 600, 400});
    const uint32_t left = open("Left", sideSpace, Rect{2900, 500, 400, 300});
    // The new frame spans x 1920 to 2720 and y −200 to 400. Kept still meets it and stays, while
    // Left is on no display.
    sim.setDisplayFrame(side, Rect{1920, -200, 800, 600});
    // Windows follow only after kWindowsFollowScreenChange, so 0.01 seconds before that Left has
    // not moved.
    rt.advance(SimDesktop::kWindowsFollowScreenChange - 0.01);
    EXPECT_EQ(sim.window(left)->frame, (Rect{2900, 500, 400, 300}));
    rt.advance(0.01);
    EXPECT_EQ(sim.window(kept)->frame, (Rect{2000, 100, 600, 400}));
    // 980 in and 500 down on the old frame, kept on the new one below its menu bar.
    EXPECT_EQ(sim.window(left)->frame, (Rect{2320, 100, 400, 300}));
}

// A monitor plugged back is itself under a new id: its UUID, frame and wallpaper come back; one
// that is not away does not.
TEST_F(SimDesktopTest, AnUnpluggedMonitorComesBackAsItself) {
    const uint32_t side = sim.addDisplay("Side", Rect{1920, 0, 1440, 900});
    sim.setWallpaper(side, {0x102030, 0x405060});
    const std::string uuid = sim.display(side)->uuid;
    // Removal remembers the display under its name, and reconnectDisplay by that name brings back
    // its uuid, frame and wallpaper under a new id.
    sim.removeDisplay(side);
    const uint32_t back = sim.reconnectDisplay("Side", std::nullopt, 1);
    EXPECT_NE(back, side);
    EXPECT_EQ(sim.display(back)->uuid, uuid);
    EXPECT_EQ(sim.display(back)->frame, (Rect{1920, 0, 1440, 900}));
    EXPECT_EQ(sim.wallpaper(back).from, 0x102030u);
    EXPECT_EQ(sim.reconnectDisplay("Side", std::nullopt, 0), 0u);  // none of that name is away now
}

// The primary display unplugged, the next one takes the origin and every frame is given from it:
// windows, our panels, the pointer, and the unplugged display's remembered place.
TEST_F(SimDesktopTest, ThePrimaryDisplayUnpluggedTheNextOneIsAtTheOrigin) {
    const uint32_t side = sim.addDisplay("Side", Rect{1920, 0, 1440, 900});
    const uint32_t right = open("Right", sim.addSpace(side), Rect{2000, 100, 800, 600});
    // A borderless panel of ours, positioned in AppKit coordinates, checks that our own windows
    // move too.
    auto panel = Panel::make<Panel>(p.windowing, rt, Rect{2000, 930, 200, 50}, stylemask::kBorderless);
    panel->orderFront();
    sim.mouseMove(Point{2100, 600});

    // Removing Main shifts every frame by −1920 in x. Window-server frames keep their y, while
    // AppKit frames and the pointer lose the 180-point height difference: the panel's y becomes
    // 930 − 180 = 750, and the pointer moves from (2100, 600) to (180, 420).
    sim.removeDisplay(display);
    EXPECT_EQ(sim.display(side)->frame, (Rect{0, 0, 1440, 900}));
    EXPECT_EQ(sim.window(right)->frame, (Rect{80, 100, 800, 600}));
    EXPECT_EQ(panel->frame(), (Rect{80, 750, 200, 50}));
    EXPECT_EQ(sim.windowing().pointerLocation(), (Point{180, 420}));
    const uint32_t back = sim.reconnectDisplay("Main", std::nullopt, 1);
    EXPECT_EQ(sim.display(back)->frame, (Rect{-1920, 0, 1920, 1080})) << "where it was, beside Side";
}

// The pointer on a display that goes is carried to the nearest point of the primary display, and
// the move is told as the user's moves are.
TEST_F(SimDesktopTest, ThePointerOnAnUnpluggedDisplayIsCarriedOntoThePrimaryOne) {
    const uint32_t side = sim.addDisplay("Side", Rect{1920, 0, 1440, 900});
    sim.mouseMove(Point{2500, 780});  // AppKit space: 300 below the side display's top
    std::vector<Point> moves;
    p.windowing.addGlobalMonitor(eventMask(EventType::mouseMoved),
                                 [&](const Event& e) { moves.push_back(e.screenLocation); });

    // Side spans x 1920 to 3360. The nearest point of the primary keeps y 780 and takes the
    // primary's last column, 1919.
    sim.removeDisplay(side);
    EXPECT_EQ(sim.windowing().pointerLocation(), (Point{1919, 780}));
    // The global monitor hears exactly one mouse move, for the carried pointer.
    EXPECT_EQ(moves, (std::vector<Point>{Point{1919, 780}}));
    std::vector<uint32_t> under;
    // A fresh event's location lies on the primary display alone.
    p.displays.getDisplaysWithPoint(p.events.create()->location, 1, under);
    EXPECT_EQ(under, std::vector<uint32_t>{display});
}

TEST_F(SimDesktopTest, ParentLookupThroughTheWindowQueryEntryPoints) {
    uint32_t parent = open("Parent", s1);
    SimWindowSpec child;
    child.pid = app;
    child.space = s1;
    child.parent = parent;
    uint32_t c = sim.openWindow(child);
    auto& ws = p.windowServer;
    // Queries parent and child; the iterator yields each window with its parent id, or 0 when it
    // has none.
    auto q = ws.windowQueryWindows(sim.connectionID(), numberArray(std::vector{parent, c}), 2);
    auto it = ws.windowQueryResultCopyWindows(*q);
    std::vector<std::pair<uint32_t, uint32_t>> seen;
    while (ws.windowIteratorAdvance(*it))
        seen.emplace_back(ws.windowIteratorGetWindowID(*it), ws.windowIteratorGetParentID(*it));
    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, uint32_t>>{{parent, 0}, {c, parent}}));
}

}  // namespace
}  // namespace qv

#include "sim/SimBackend.h"
#include "sim/WorldDriver.h"

namespace qv {
namespace {

TEST(SimBackendTest, TheWorldDriverOpensAndClosesWindowsOfRunningApplications) {
    ManualRuntime rt;
    // The backend owns its platform and world driver over the given runtime, and buildDemoDesktop
    // leaves a frontmost application to open a window for.
    auto backend = makeSimBackend(rt);
    WorldDriver& world = backend->world();
    world.buildDemoDesktop();
    auto front = backend->platform().workspace.frontmostApplication();
    ASSERT_TRUE(front);
    // A window opened for a running process gets a nonzero id, and the window server describes it
    // by name.
    uint32_t id =
        world.openWindow(front->processIdentifier, "Scratch", Rect{300, 200, 600, 400}, std::nullopt);
    ASSERT_NE(id, 0u);
    auto entries = backend->platform().windowServer.createDescriptionFromArray(numberArray(std::vector{id}));
    ASSERT_EQ(entries->asArray()->size(), 1u);
    EXPECT_EQ((*entries->asArray())[0]["kCGWindowName"], Value::string("Scratch"));
    auto listed = [&] {
        auto all = world.windows();
        return std::any_of(all.begin(), all.end(), [&](const WorldWindow& w) { return w.id == id; });
    };
    EXPECT_TRUE(listed());
    // Closing removes the window from world.windows(), and opening a window for a pid with no
    // process returns 0.
    world.closeWindow(id);
    EXPECT_FALSE(listed());
    EXPECT_EQ(world.openWindow(99999, "Nobody's", Rect{0, 0, 100, 100}, std::nullopt), 0u);
}

}  // namespace
}  // namespace qv
