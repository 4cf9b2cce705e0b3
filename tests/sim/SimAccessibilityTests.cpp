/*
 * Exercises the simulated accessibility layer as client code sees it, through the platform's
 * Accessibility interface, while the sim and SimAccessibility set up windows, faults and trust.
 * Observers are created with the plain function record, which appends to whatever vector heardLog
 * points at; SetUp aims it at the fixture's heard and TearDown clears it, so a late callback is
 * dropped. Each observer's source is added to a dedicated run loop thread, so notifications arrive
 * only when the runtime runs. The tests cover attribute reads and writes, actions, timeouts of
 * slow or hung applications, fault switches, the order of notifications, desktop switches, removal
 * and termination, and call logging.
 */
#include <gtest/gtest.h>

#include "sim/SimAccessibility.h"
#include "support/SimDesktops.h"

namespace qv {
namespace {

// One callback as received: the notification name, the element it concerns and the refcon given
// when it was registered.
struct Heard {
    std::string notification;
    AXElement element;
    void* refcon;
};
// A global because the observer callback is a bare function pointer that carries no state of its
// own.
std::vector<Heard>* heardLog = nullptr;

// The observer argument is ignored; with no log set the call is dropped.
void record(AXObserver&, const AXElement& element, const std::string& notification, void* refcon) {
    if (heardLog) heardLog->push_back({notification, element, refcon});
}

class SimAccessibilityTest : public testing::WideAppDesktop<> {
  protected:
    SimAccessibility& simAX = sim.accessibility();
    Accessibility& ax = sim.platform().accessibility;
    // A full-screen Space on the same display, used for full-screen and window-list checks.
    uint64_t full = sim.addSpace(display, kSimSpaceTypeFullScreen);
    std::shared_ptr<RunLoopThread> thread = rt.startRunLoopThread("observers");
    std::vector<Heard> heard;

    void SetUp() override { heardLog = &heard; }
    void TearDown() override { heardLog = nullptr; }

    // Checks the error with EXPECT and still returns the value, which stays default when the read
    // fails.
    Value read(const AXElement& e, const std::string& attribute, AXError expected = kAXErrorSuccess) {
        Value v;
        EXPECT_EQ(ax.copyAttributeValue(e, attribute, v), expected) << attribute;
        return v;
    }
    AXObserverRef observer(int32_t pid) {
        AXObserverRef obs;
        // EXPECT lets a failed create continue, so the following line would then be given an empty
        // reference.
        EXPECT_EQ(ax.observerCreate(pid, &record, obs), kAXErrorSuccess);
        ax.addObserverSourceToRunLoop(*obs, thread->runLoop());
        return obs;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const Heard& h : heard) out.push_back(h.notification);
        return out;
    }
};

TEST_F(SimAccessibilityTest, ApplicationAndWindowElementsDescribeTheWorld) {
    uint32_t back = open("Back");
    uint32_t front = open("Front", Rect{10, 20, 300, 200});
    // Without a subrole the window answers AXSubrole with kAXErrorNoValue, checked further down.
    sim.window(back)->subrole = std::nullopt;
    AXElement appElement = ax.createApplication(app);

    EXPECT_EQ(*read(appElement, "AXRole").asString(), "AXApplication");
    auto windows = read(appElement, "AXWindows").asElementArray();
    ASSERT_TRUE(windows);
    // Front was opened last, so it leads the list and is the focused and main window.
    EXPECT_EQ(*windows, (std::vector<AXElement>{simAX.windowElement(front), simAX.windowElement(back)}));
    EXPECT_EQ(read(appElement, "AXFocusedWindow").asElement(), simAX.windowElement(front));

    AXElement w = simAX.windowElement(front);
    EXPECT_EQ(*read(w, "AXTitle").asString(), "Front");
    EXPECT_EQ(*read(w, "AXRole").asString(), "AXWindow");
    EXPECT_EQ(*read(w, "AXSubrole").asString(), "AXStandardWindow");
    EXPECT_EQ(read(w, "AXModal").asBool(), false);
    EXPECT_EQ(read(w, "AXPosition").asAXValue()->point, (Point{10, 20}));
    EXPECT_EQ(read(w, "AXSize").asAXValue()->size, (Size{300, 200}));
    EXPECT_EQ(read(w, "AXWindowNumber").asNumberObject()->uint32Value(), front);
    EXPECT_EQ(read(w, "AXMain").asBool(), true);
    EXPECT_EQ(read(simAX.windowElement(back), "AXMain").asBool(), false);
    EXPECT_EQ(read(w, "AXCloseButton").asElement(), simAX.closeButtonElement(front));
    read(simAX.windowElement(back), "AXSubrole", kAXErrorNoValue);
    read(w, "AXNoSuchAttribute", kAXErrorAttributeUnsupported);

    int32_t pid = 0;
    EXPECT_EQ(ax.getPid(w, pid), kAXErrorSuccess);
    EXPECT_EQ(pid, app);
    uint32_t id = 0;
    ASSERT_TRUE(ax.hasEntryPoint("_AXUIElementGetWindow"));
    EXPECT_EQ(ax.getWindow(w, id), kAXErrorSuccess);
    EXPECT_EQ(id, front);
    // The private lookup works only on window elements; an application element is an illegal
    // argument.
    EXPECT_EQ(ax.getWindow(appElement, id), kAXErrorIllegalArgument);

    // A window the application keeps out of its list, and one on a full-screen desktop.
    sim.window(back)->inAXWindowList = false;
    EXPECT_EQ(read(appElement, "AXWindows").asArray()->size(), 1u);
    // Moving the window onto the full-screen Space is enough for AXFullScreen to read true.
    sim.setWindowSpaces(front, {full});
    EXPECT_EQ(read(w, "AXFullScreen").asBool(), true);
}

TEST_F(SimAccessibilityTest, WritesAndActionsChangeTheWorld) {
    uint32_t a = open("A");
    uint32_t b = open("B");
    AXElement w = simAX.windowElement(a);
    EXPECT_EQ(ax.setAttributeValue(w, "AXPosition", Value::axPoint({40, 50})), kAXErrorSuccess);
    EXPECT_EQ(ax.setAttributeValue(w, "AXSize", Value::axSize({640, 480})), kAXErrorSuccess);
    // The frame combines both writes: the position from the first and the size from the second.
    EXPECT_EQ(sim.window(a)->frame, (Rect{40, 50, 640, 480}));
    // A point where a size is expected is refused as an illegal argument, and AXTitle cannot be
    // written at all.
    EXPECT_EQ(ax.setAttributeValue(w, "AXSize", Value::axPoint({1, 1})), kAXErrorIllegalArgument);
    EXPECT_EQ(ax.setAttributeValue(w, "AXTitle", Value::string("x")), kAXErrorAttributeUnsupported);

    EXPECT_EQ(ax.setAttributeValue(w, "AXMinimized", Value::boolean(true)), kAXErrorSuccess);
    EXPECT_TRUE(sim.window(a)->minimized);
    // A number of 0 is taken as false.
    ax.setAttributeValue(w, "AXMinimized", Value::number(0));
    EXPECT_FALSE(sim.window(a)->minimized);

    // B was opened later and starts above A; raising A puts it on top.
    EXPECT_GT(sim.window(b)->z, sim.window(a)->z);
    EXPECT_EQ(ax.performAction(w, "AXRaise"), kAXErrorSuccess);
    EXPECT_GT(sim.window(a)->z, sim.window(b)->z);
    EXPECT_EQ(ax.performAction(w, "AXPress"), kAXErrorActionUnsupported);

    AXElement appElement = ax.createApplication(app);
    EXPECT_EQ(ax.setAttributeValue(appElement, "AXFrontmost", Value::boolean(true)), kAXErrorSuccess);
    EXPECT_EQ(sim.frontmostPID(), app);
    EXPECT_EQ(ax.setAttributeValue(appElement, "AXMainWindow", Value::element(simAX.windowElement(b))),
              kAXErrorSuccess);
    EXPECT_EQ(read(appElement, "AXFocusedWindow").asElement(), simAX.windowElement(b));

    // Pressing the close button removes the window, and its element then answers every call with
    // kAXErrorInvalidUIElement.
    EXPECT_EQ(ax.performAction(simAX.closeButtonElement(a), "AXPress"), kAXErrorSuccess);
    EXPECT_FALSE(sim.window(a));
    // The element of a closed window is dead.
    read(w, "AXTitle", kAXErrorInvalidUIElement);
    uint32_t id = 0;
    EXPECT_EQ(ax.getWindow(w, id), kAXErrorInvalidUIElement);
}

TEST_F(SimAccessibilityTest, AHungApplicationAnswersWhatWaitsOnItOnceItAnswersAgain) {
    uint32_t a = open("A");
    AXElement w = simAX.windowElement(a);
    AXObserverRef obs = observer(app);
    for (const char* name : {"AXTitleChanged", "AXWindowMoved"})
        ax.observerAddNotification(*obs, w, name, nullptr);
    // While the application is hung, the title change it makes is held back from observers.
    simAX.setUnresponsive(app, true);
    sim.setWindowTitle(a, "A2");
    auto worker = rt.makeSerialQueue("worker");
    std::optional<std::pair<AXError, double>> answer;
    // The worker queues three requests behind the hung application; the later read waits for the
    // earlier two to leave the queue.
    worker->async([&] {
        // Both time out, but stay in its queue.
        (void)ax.setAttributeValue(w, "AXPosition", Value::axPoint({10, 10}));
        (void)ax.performAction(simAX.closeButtonElement(a), "AXPress");
        Value v;
        const AXError err = ax.copyAttributeValue(ax.createApplication(app), "AXTitle", v);
        answer = {err, rt.now()};
    });
    rt.advanceTo(13);
    // Nothing is answered or heard while the application is hung, and the queued close has not
    // happened yet.
    EXPECT_FALSE(answer);  // waiting
    EXPECT_TRUE(sim.window(a) && heard.empty());
    simAX.setUnresponsive(app, false);
    rt.runUntilIdle();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->first, kAXErrorSuccess);
    // The read finished at 13, the clock when the application answered again, not at a fixed
    // timeout.
    EXPECT_EQ(answer->second, 13.0);
    // What it held comes first, then what it was sent, in order (closed last, so moved first).
    EXPECT_FALSE(sim.window(a));
    // The held title change is heard first, then the move from the queued position write; the
    // close last destroys the window without its destruction being registered here.
    EXPECT_EQ(names(), (std::vector<std::string>{"AXTitleChanged", "AXWindowMoved"}));
}

TEST_F(SimAccessibilityTest, ASlowApplicationAnswersOneRequestAtATime) {
    uint32_t a = open("A");
    AXElement w = simAX.windowElement(a);
    // Each answer takes one second of simulated time.
    simAX.faults(app).responseDelay = 1;
    auto worker = rt.makeSerialQueue("worker");
    std::vector<std::pair<AXError, double>> answers;
    auto ask = [&](const char* attribute) {
        Value v;
        const AXError err = ax.copyAttributeValue(w, attribute, v);
        answers.push_back({err, rt.now()});
    };
    // Asked at once from two threads: the second answer waits for the first.
    worker->async([&] { ask("AXTitle"); });
    thread->runLoop()->async([&] { ask("AXSize"); });
    rt.advance(3);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], std::make_pair(kAXErrorSuccess, 1.0));
    // Both requests started at 0 but the application serves them one at a time: the first answer
    // comes at 1, the second at 2.
    EXPECT_EQ(answers[1], std::make_pair(kAXErrorSuccess, 2.0));

    // A write its caller gave up on is carried out when the application gets to it.
    worker->async([&] {
        // The timeout belongs to this reference to w.
        ax.setMessagingTimeout(w, 0.5f);
        answers.push_back({ax.setAttributeValue(w, "AXMinimized", Value::boolean(true)), rt.now()});
    });
    rt.advance(0.5);
    // Started at 3 with a 0.5 s timeout, the caller gives up at 3.5 while the application is still
    // busy.
    EXPECT_EQ(answers.back(), std::make_pair(kAXErrorCannotComplete, 3.5));
    EXPECT_FALSE(sim.window(a)->minimized);
    rt.advance(0.5);
    // The application finishes its one-second delay at 4 and performs the write anyway.
    EXPECT_TRUE(sim.window(a)->minimized);
}

TEST_F(SimAccessibilityTest, FaultsOfOneApplication) {
    uint32_t a = open("A");
    AXElement appElement = ax.createApplication(app);
    AXElement w = simAX.windowElement(a);

    // Slow: each answer takes 0.2 s on the clock; a reference that waits less gives up sooner.
    simAX.faults(app).responseDelay = 0.2;
    read(appElement, "AXWindows");
    // A read costs the 0.2 s delay, so the clock stands at 0.2 after the first.
    EXPECT_NEAR(rt.now(), 0.2, 1e-9);
    ax.setMessagingTimeout(appElement, 0.05f);
    read(appElement, "AXWindows", kAXErrorCannotComplete);
    // With a 0.05 s timeout the caller stops waiting at 0.2 + 0.05 = 0.25.
    EXPECT_NEAR(rt.now(), 0.25, 1e-9);
    // The timeout is that reference's: another reference to the element, and the elements it
    // hands out, wait the default time.
    AXElement another = ax.createApplication(app);
    // The new reference compares equal to the old one but keeps the default timeout, as do the
    // elements it hands out.
    EXPECT_EQ(another, appElement);
    EXPECT_EQ(simAX.messagingTimeout(another), SimAccessibility::kDefaultMessagingTimeout);
    read(another, "AXWindows");
    read(w, "AXTitle");
    ax.setMessagingTimeout(appElement, 0);
    // With a timeout of 0 the read succeeds despite the 0.2 s delay.
    read(appElement, "AXWindows");
    simAX.faults(app).responseDelay = 0;

    // Only the application's window list fails; window attributes still read.
    simAX.faults(app).windowListUnreadable = true;
    read(appElement, "AXWindows", kAXErrorCannotComplete);
    read(w, "AXTitle");
    simAX.faults(app).windowListUnreadable = false;

    simAX.faults(app).windowNumberUnsupported = true;
    simAX.faults(app).privateWindowLookupFails = true;
    // With both faults set, neither the public window number attribute nor the private lookup
    // gives an id.
    read(w, "AXWindowNumber", kAXErrorAttributeUnsupported);
    uint32_t id = 0;
    EXPECT_EQ(ax.getWindow(w, id), kAXErrorFailure);

    simAX.faults(app).unresponsive = true;
    read(w, "AXTitle", kAXErrorCannotComplete);
    simAX.faults(app).unresponsive = false;
    // An untrusted application refuses with kAXErrorAPIDisabled, as does every call once this
    // process loses trust.
    simAX.faults(app).untrusted = true;
    read(w, "AXTitle", kAXErrorAPIDisabled);
    simAX.faults(app).untrusted = false;

    simAX.setProcessTrusted(false);
    EXPECT_FALSE(ax.isProcessTrusted());
    read(appElement, "AXRole", kAXErrorAPIDisabled);
    simAX.setProcessTrusted(true);

    sim.missingEntryPoints.insert("_AXUIElementGetWindow");
    EXPECT_FALSE(ax.hasEntryPoint("_AXUIElementGetWindow"));

    // The override answers AXWindows with a string instead of a list; returning nullopt lets every
    // other attribute take the normal path.
    simAX.overrides.copyAttributeValue = [](const AXElement&,
                                            const std::string& attribute) -> std::optional<SimAXAnswer> {
        if (attribute == "AXWindows") return SimAXAnswer{kAXErrorSuccess, Value::string("odd")};
        return std::nullopt;
    };
    EXPECT_EQ(read(appElement, "AXWindows"), Value::string("odd"));
    EXPECT_EQ(*read(appElement, "AXRole").asString(), "AXApplication");

    sim.terminateApp(app);
    // After termination the element still exists, but calls on it cannot complete.
    read(appElement, "AXRole", kAXErrorCannotComplete);
}

TEST_F(SimAccessibilityTest, ObserversHearTheWorldOnTheirRunLoop) {
    uint32_t a = open("A");
    AXObserverRef obs = observer(app);
    AXElement appElement = ax.createApplication(app);
    AXElement w = simAX.windowElement(a);
    int context = 0;
    EXPECT_EQ(ax.observerAddNotification(*obs, appElement, "AXWindowCreated", &context), kAXErrorSuccess);
    // Registering the same notification twice on one element is refused.
    EXPECT_EQ(ax.observerAddNotification(*obs, appElement, "AXWindowCreated", &context),
              kAXErrorNotificationAlreadyRegistered);
    EXPECT_EQ(ax.observerAddNotification(*obs, appElement, "AXFocusedWindowChanged", &context),
              kAXErrorSuccess);
    // Title changes can be registered only on the window, not the application element.
    EXPECT_EQ(ax.observerAddNotification(*obs, appElement, "AXTitleChanged", &context),
              kAXErrorNotificationUnsupported);
    for (const char* name : {"AXTitleChanged", "AXWindowMoved", "AXWindowResized", "AXWindowMiniaturized",
                             "AXWindowDeminiaturized", "AXUIElementDestroyed"}) {
        EXPECT_EQ(ax.observerAddNotification(*obs, w, name, &context), kAXErrorSuccess);
    }

    sim.setWindowTitle(a, "A2");
    sim.setWindowFrame(a, Rect{0, 0, 800, 600});  // moved only
    sim.setWindowFrame(a, Rect{0, 0, 900, 600});  // resized only
    sim.setWindowMinimized(a, true);
    sim.setWindowMinimized(a, false);
    // Notifications wait until the observer thread's run loop runs.
    EXPECT_TRUE(heard.empty());  // nothing until the run loop runs
    rt.runUntilIdle();
    // Heard in the order the changes were made; deminiaturizing makes the window focused again,
    // which comes last.
    EXPECT_EQ(names(), (std::vector<std::string>{"AXTitleChanged", "AXWindowMoved", "AXWindowResized",
                                                 "AXWindowMiniaturized", "AXWindowDeminiaturized",
                                                 // the window is the focused one again
                                                 "AXFocusedWindowChanged"}));
    EXPECT_EQ(heard[0].element, w);
    // The refcon is the pointer passed at registration.
    EXPECT_EQ(heard[0].refcon, &context);

    heard.clear();
    uint32_t b = open("B");  // created, and the focused window changes to it
    rt.runUntilIdle();
    EXPECT_EQ(names(), (std::vector<std::string>{"AXWindowCreated", "AXFocusedWindowChanged"}));
    EXPECT_EQ(heard[0].element, simAX.windowElement(b));

    heard.clear();
    // Focusing A and then closing it gives a focus change, A's destruction, and a second focus
    // change away from it.
    sim.focusWindow(a);
    sim.closeWindow(a);
    rt.runUntilIdle();
    EXPECT_EQ(names(), (std::vector<std::string>{"AXFocusedWindowChanged", "AXUIElementDestroyed",
                                                 "AXFocusedWindowChanged"}));
    EXPECT_EQ(heard[1].element, w);
}

// The application's focused window is its front one on the desktops shown: a switch that changes
// it is heard as any change of the focus.
TEST_F(SimAccessibilityTest, ADesktopSwitchMovesTheFocusAndSaysSo) {
    const uint64_t s2 = sim.addSpace(display);
    open("Here");
    const uint32_t there = sim.openWindow(app, "There", s2, Rect{100, 100, 800, 600});
    AXObserverRef obs = observer(app);
    AXElement appElement = ax.createApplication(app);
    ax.observerAddNotification(*obs, appElement, "AXFocusedWindowChanged", nullptr);
    sim.switchToSpace(s2);
    // The switch completes only after the desktop switch time has passed on the clock.
    rt.advance(SimDesktop::kDesktopSwitchSeconds);
    EXPECT_EQ(names(), std::vector<std::string>{"AXFocusedWindowChanged"});
    EXPECT_EQ(heard[0].element, simAX.windowElement(there));
    EXPECT_EQ(read(appElement, "AXFocusedWindow").asElement(), simAX.windowElement(there));
}

TEST_F(SimAccessibilityTest, SilentClosesAndCarryingWindowsToOtherDesktops) {
    // The side display's origin is 1920,200.
    uint32_t side = sim.addDisplay("Side", Rect{1920, 200, 1440, 900});
    uint64_t sideSpace = sim.addSpace(side);
    uint64_t s2 = sim.addSpace(display);
    uint32_t a = open("A", Rect{100, 150, 800, 600});
    uint32_t b = open("B");
    AXObserverRef obs = observer(app);
    for (uint32_t id : {a, b}) {
        for (const char* name : {"AXWindowMoved", "AXUIElementDestroyed"})
            ax.observerAddNotification(*obs, simAX.windowElement(id), name, nullptr);
    }

    // Between desktops of one display: new Spaces, same frame, nothing heard.
    sim.moveWindowToSpace(a, s2);
    EXPECT_EQ(sim.window(a)->spaces, std::set<uint64_t>{s2});
    EXPECT_EQ(sim.window(a)->frame, (Rect{100, 150, 800, 600}));
    // To the other display: at the same place relative to it, and announced as a move.
    sim.moveWindowToSpace(a, sideSpace);
    EXPECT_EQ(sim.window(a)->spaces, std::set<uint64_t>{sideSpace});
    // 2020,350 is the side display's origin 1920,200 plus the window's 100,150.
    EXPECT_EQ(sim.window(a)->frame, (Rect{2020, 350, 800, 600}));
    // A Space that does not exist changes nothing.
    sim.moveWindowToSpace(a, 999);
    EXPECT_EQ(sim.window(a)->spaces, std::set<uint64_t>{sideSpace});

    // A silent close removes B without the AXUIElementDestroyed registered for it, so only A's
    // move is heard.
    sim.closeWindowSilently(b);
    EXPECT_EQ(sim.window(b), nullptr);
    rt.runUntilIdle();
    EXPECT_EQ(names(), std::vector<std::string>{"AXWindowMoved"});
    EXPECT_EQ(heard[0].element, simAX.windowElement(a));
}

TEST_F(SimAccessibilityTest, NoCallbackOnceTheSourceIsRemovedOrTheObserverIsGone) {
    uint32_t a = open("A");
    AXObserverRef obs = observer(app);
    AXElement w = simAX.windowElement(a);
    ax.observerAddNotification(*obs, w, "AXTitleChanged", nullptr);
    // Registering the first notification installs one observer for the application.
    EXPECT_EQ(simAX.installedObserverCount(app), 1u);
    EXPECT_EQ(simAX.registeredNotifications(w), std::vector<std::string>{"AXTitleChanged"});

    sim.setWindowTitle(a, "queued before the removal");
    // The title change was queued before the source was removed; the removal drops it and
    // uninstalls the observer.
    ax.removeObserverSourceFromRunLoop(*obs, thread->runLoop());
    rt.runUntilIdle();
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(simAX.installedObserverCount(app), 0u);

    ax.addObserverSourceToRunLoop(*obs, thread->runLoop());
    EXPECT_EQ(ax.observerRemoveNotification(*obs, w, "AXTitleChanged"), kAXErrorSuccess);
    // A second removal of the same notification finds nothing registered.
    EXPECT_EQ(ax.observerRemoveNotification(*obs, w, "AXTitleChanged"), kAXErrorNotificationNotRegistered);
    sim.setWindowTitle(a, "not registered");
    rt.runUntilIdle();
    EXPECT_TRUE(heard.empty());

    ax.observerAddNotification(*obs, w, "AXTitleChanged", nullptr);
    sim.setWindowTitle(a, "observer released");
    // Releasing the observer also drops a notification queued before the release.
    obs.reset();
    rt.runUntilIdle();
    EXPECT_TRUE(heard.empty());
}

TEST_F(SimAccessibilityTest, RegistrationFaultsAndTermination) {
    uint32_t a = open("A");
    AXElement appElement = ax.createApplication(app);
    // The fault hits only the named notification; others register normally.
    simAX.faults(app).addNotificationError = kAXErrorCannotComplete;
    simAX.faults(app).addNotificationErrorNames = {"AXWindowCreated"};
    AXObserverRef obs = observer(app);
    EXPECT_EQ(ax.observerAddNotification(*obs, appElement, "AXWindowCreated", nullptr),
              kAXErrorCannotComplete);
    EXPECT_EQ(ax.observerAddNotification(*obs, appElement, "AXFocusedWindowChanged", nullptr),
              kAXErrorSuccess);

    simAX.faults(app).observerCreateError = kAXErrorFailure;
    AXObserverRef none;
    EXPECT_EQ(ax.observerCreate(app, &record, none), kAXErrorFailure);
    // A failed create leaves the reference empty.
    EXPECT_FALSE(none);

    // Another process's element cannot be registered on this observer.
    int32_t other = sim.launchApp(std::string("com.example.other"), "Other");
    // An observer created for one process refuses elements of another.
    EXPECT_EQ(ax.observerAddNotification(*obs, ax.createApplication(other), "AXWindowCreated", nullptr),
              kAXErrorIllegalArgument);

    ax.observerAddNotification(*obs, simAX.windowElement(a), "AXUIElementDestroyed", nullptr);
    // A normal termination announces the window's destruction.
    sim.terminateApp(app);
    rt.runUntilIdle();
    EXPECT_EQ(names(), std::vector<std::string>{"AXUIElementDestroyed"});

    // A crash announces nothing.
    heard.clear();
    AXObserverRef otherObserver = observer(other);
    uint32_t b = sim.openWindow(other, "B", space);
    ax.observerAddNotification(*otherObserver, simAX.windowElement(b), "AXUIElementDestroyed", nullptr);
    // A crash ends the app and removes its window without announcing anything.
    sim.crashApp(other);
    rt.runUntilIdle();
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(sim.app(other)->terminated);
    EXPECT_FALSE(sim.window(b));
}

TEST_F(SimAccessibilityTest, TheWindowListHoldsTheShowingDesktopsAndMinimisedWindows) {
    uint32_t here = open("Here");
    uint32_t away = sim.openWindow(app, "Away", full);
    uint32_t docked =
        sim.openWindow(app, "Docked", full, {100, 100, 800, 600}, [](auto& s) { s.minimized = true; });
    auto listed = [&] {
        std::set<uint64_t> tokens;
        auto elements = read(ax.createApplication(app), "AXWindows").asElementArray();
        // Tokens compare directly with window ids here.
        for (const AXElement& e : *elements) tokens.insert(e.token());
        return tokens;
    };
    // Listed are the windows on the showing desktop plus minimised ones anywhere; after the
    // switch, Here leaves and Away joins.
    EXPECT_EQ(listed(), (std::set<uint64_t>{here, docked}));
    sim.switchToSpace(full);
    sim.finishDesktopSwitches();
    EXPECT_EQ(listed(), (std::set<uint64_t>{away, docked}));
}

TEST_F(SimAccessibilityTest, CallsAreLogged) {
    uint32_t a = open("A");
    sim.callLog.clear();
    AXElement w = simAX.windowElement(a);
    ax.setMessagingTimeout(w, 0.05f);
    read(w, "AXTitle");
    // The timeout call and the read each log exactly one entry.
    ASSERT_EQ(sim.callLog.size(), 2u);
    EXPECT_EQ(sim.callLog[0].name, "AXUIElementSetMessagingTimeout");
    // The second argument of the logged timeout call carries the timeout as a double.
    EXPECT_NEAR((*sim.callLog[0].args.asArray())[1].asNumberObject()->doubleValue(), 0.05, 1e-6);
    EXPECT_EQ(sim.callLog[1].args, Value::array({Value::element(w), Value::string("AXTitle")}));
}

}  // namespace
}  // namespace qv
