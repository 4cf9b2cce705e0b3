/*
 * Tests, against a simulated desktop, how panels leave and return with the application, how the
 * click that activates it is delivered, how local and global event monitors filter, order, change
 * and swallow events, and what the simulator's SVG screenshot shows on each display and Space.
 * WindowingTest sets up a one-application desktop, and makePanel gives each test laid-out panels
 * whose taps all add to one shared counter. ScreenshotTest adds a side display and extra Spaces,
 * then parses the rendered SVG to find under which display's clip each text is drawn. Tests drive
 * input and Space switches through `sim`, then check panel state, simulator state and the platform
 * calls it recorded.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include "dispatch/ManualRuntime.h"
#include "sim/SimDesktop.h"
#include "sim/SimDock.h"
#include "sim/SimWindowing.h"
#include "support/SimDesktops.h"
#include "ui/Panel.h"
#include "ui/SvgQuery.h"
#include "ui/XmlLint.h"

namespace qv {
namespace {

// A hosting view that acts on the click that activates its window.
class FirstMouseView : public HostingView {
  public:
    using HostingView::HostingView;
    // Returns true for every event, so the same click that activates the window also reaches the
    // tap handler; a plain HostingView lets that click only activate.
    bool acceptsFirstMouse(const Event&) const override { return true; }
};

// The fixture's members are initialised after the OneAppDesktop base, so `windowing` can bind to
// the simulator the base already built.
class WindowingTest : public testing::OneAppDesktop<> {
  protected:
    WindowingTest() : OneAppDesktop("com.example.atlas", "Atlas") {}

    SimWindowing& windowing = sim.windowing();
    // Shared by every panel from makePanel, so tests check a running total, as in 1, then 2, then
    // 3.
    int taps = 0;

    // A panel filled with a tappable rectangle, shown and laid out.
    std::shared_ptr<Panel> makePanel(Rect frame, uint64_t style = stylemask::kNonactivatingPanel,
                                     bool firstMouse = false) {
        // The default style is a non-activating panel, whose clicks reach the content without
        // activating the application.
        auto panel = Panel::make<Panel>(sim.platform().windowing, rt, frame, style);
        auto view = std::make_shared<ClosureView>(
            [this] { return Rectangle()->fillWith(Color::gray())->onTapGesture([this] { ++taps; }); });
        panel->setContentView(firstMouse ? std::make_shared<FirstMouseView>(rt, view)
                                         : std::make_shared<HostingView>(rt, view));
        panel->orderFront();
        // Running the runtime until idle lays the content out and lets the window reach the
        // simulator before a test queries or clicks it.
        rt.runUntilIdle();
        return panel;
    }
    bool onScreen(const Panel& p) const {
        // A closed window has no simulator entry, so a null result counts as off screen.
        const SimWindow* w = sim.window(p.windowNumber());
        return w && sim.isOnScreen(*w);
    }
    Point centreOf(const Panel& p) const { return {p.frame().midX(), p.frame().midY()}; }
};

// --- Hiding with the application ---

TEST_F(WindowingTest, PanelsThatHideOnDeactivateLeaveWithTheApplicationAndComeBackWithIt) {
    // Panels hide on deactivate by default here, unlike the bar, which opts out below.
    auto popup = makePanel({100, 100, 200, 100});
    auto bar = makePanel({0, 0, 1440, 36});
    bar->setHidesOnDeactivate(false);
    auto closedLater = makePanel({400, 100, 200, 100});
    auto alreadyHidden = makePanel({700, 100, 200, 100});
    // Ordered out before the application leaves, so reactivation must not bring it back.
    alreadyHidden->orderOut();
    windowing.activate(true);
    windowing.deactivate();
    EXPECT_FALSE(popup->isVisible());
    EXPECT_FALSE(onScreen(*popup));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(onScreen(*bar));
    uint32_t closedNumber = closedLater->windowNumber();
    // Closed while hidden with the application; afterwards the simulator no longer knows its
    // number, so closing is not undone by reactivation.
    closedLater->close();
    windowing.deactivate();  // already inactive: nothing more happens

    windowing.activate(false);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(onScreen(*popup));
    EXPECT_FALSE(alreadyHidden->isVisible());  // it was not shown when the application left
    EXPECT_FALSE(sim.window(closedNumber));
    // The restored pop-up comes first in the simulator's window list order.
    EXPECT_EQ(sim.windowsInListOrder().front()->id, popup->windowNumber());  // back in front
}

TEST_F(WindowingTest, APanelOrderedOutWhileHiddenWithTheApplicationStaysOut) {
    auto popup = makePanel({100, 100, 200, 100});
    windowing.activate(true);
    windowing.deactivate();
    // Counting platform orderOut calls first shows that ordering out a panel already hidden with
    // the application makes no further call, yet reactivation still leaves it out.
    size_t orderOuts = sim.callsNamed("NSWindow.orderOut").size();
    popup->orderOut();  // e.g. the pop-up is dismissed while another application is active
    EXPECT_EQ(sim.callsNamed("NSWindow.orderOut").size(), orderOuts);
    windowing.activate(true);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_FALSE(onScreen(*popup));
    // Shown again on purpose, it hides and returns with the application as before.
    popup->orderFront();
    windowing.deactivate();
    EXPECT_FALSE(onScreen(*popup));
    windowing.activate(true);
    EXPECT_TRUE(onScreen(*popup));
}

// --- The click that activates ---

TEST_F(WindowingTest, AClickThatActivatesTheApplicationReachesOnlyViewsThatAcceptTheFirstMouse) {
    // A titled, closable panel activates the application on click, unlike the non-activating
    // default.
    auto settings = makePanel({100, 100, 300, 200}, stylemask::kTitled | stylemask::kClosable);
    sim.click(centreOf(*settings));
    EXPECT_EQ(taps, 0);  // it only activated the application and made the window key
    EXPECT_TRUE(windowing.isActive());
    EXPECT_TRUE(settings->isKeyWindow());
    EXPECT_EQ(sim.frontmostPID(), sim.ownPID());
    // With the application now active, the same click reaches the view.
    sim.click(centreOf(*settings));
    EXPECT_EQ(taps, 1);

    // After another application took over, a view that accepts the first mouse acts at once.
    settings->setHidesOnDeactivate(false);
    auto eager = makePanel({500, 100, 300, 200}, stylemask::kTitled, true);
    eager->setHidesOnDeactivate(false);
    // After deactivating, the click on `eager` is an activating click, and FirstMouseView lets it
    // through, taking taps to 2.
    windowing.deactivate();
    sim.click(centreOf(*eager));
    EXPECT_EQ(taps, 2);
    EXPECT_TRUE(eager->isKeyWindow());
    // A non-activating panel takes every click and leaves the application inactive.
    windowing.deactivate();
    auto bar = makePanel({0, 0, 1440, 36});
    // The count before the click shows that clicking the bar makes no platform activate call.
    size_t activations = sim.callsNamed("NSApp.activate").size();
    sim.click(centreOf(*bar));
    EXPECT_EQ(taps, 3);
    EXPECT_FALSE(windowing.isActive());
    EXPECT_EQ(sim.callsNamed("NSApp.activate").size(), activations);
}

TEST_F(WindowingTest, TheActivatingClickIsSeenByLocalMonitorsAndNeverByGlobalOnes) {
    auto settings = makePanel({100, 100, 300, 200}, stylemask::kTitled);
    std::vector<EventType> local, global;
    // Returning the event unchanged passes it on to the window.
    windowing.addLocalMonitor(EventType::leftMouseDown | EventType::leftMouseUp, [&](const Event& e) {
        local.push_back(e.type);
        return std::optional<Event>(e);
    });
    windowing.addGlobalMonitor(EventType::leftMouseDown | EventType::leftMouseUp,
                               [&](const Event& e) { global.push_back(e.type); });
    sim.click(centreOf(*settings));
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(local, (std::vector<EventType>{EventType::leftMouseDown, EventType::leftMouseUp}));
    // The click lands on the application's own window, so global monitors are not called for it.
    EXPECT_TRUE(global.empty());
    // A right click on an inactive application's panel is delivered without activating it.
    windowing.deactivate();
    bool menu = false;
    auto view = std::make_shared<ClosureView>(
        [&] { return Rectangle()->fillWith(Color::gray())->onRightClick([&] { menu = true; }); });
    // Replacing the content repeats makePanel's steps, ordering front and running until idle, so
    // the new view is laid out before the right click.
    settings->setContentView(std::make_shared<HostingView>(rt, view));
    settings->orderFront();
    rt.runUntilIdle();
    sim.rightClick(centreOf(*settings));
    EXPECT_TRUE(menu);
    EXPECT_FALSE(windowing.isActive());
}

// --- Event monitors ---

TEST_F(WindowingTest, MonitorsSeeOnlyTheEventTypesOfTheirMasks) {
    auto bar = makePanel({0, 0, 1440, 36});
    std::vector<EventType> keysOnly, clicks, everything, globalMoves;
    windowing.addLocalMonitor(eventMask(EventType::keyDown), [&](const Event& e) {
        keysOnly.push_back(e.type);
        return std::optional<Event>(e);
    });
    windowing.addLocalMonitor(EventType::leftMouseDown | EventType::leftMouseUp | EventType::scrollWheel,
                              [&](const Event& e) {
                                  clicks.push_back(e.type);
                                  return std::optional<Event>(e);
                              });
    // With every bit set, this mask admits every event type.
    windowing.addLocalMonitor(~EventMask{0}, [&](const Event& e) {
        everything.push_back(e.type);
        return std::optional<Event>(e);
    });
    windowing.addGlobalMonitor(eventMask(EventType::mouseMoved),
                               [&](const Event& e) { globalMoves.push_back(e.type); });

    // Inside the bar's frame {0, 0, 1440, 36}: x 700 lies in 0..1440 and y 18 in 0..36.
    Point onBar{700, 18};
    sim.mouseMove(onBar);
    sim.click(onBar);
    sim.scroll(onBar, 0, -3);
    sim.mouseMove({700, 500});  // over the desktop: for the global monitors
    sim.click({700, 500});
    EXPECT_TRUE(keysOnly.empty());
    EXPECT_EQ(clicks, (std::vector<EventType>{EventType::leftMouseDown, EventType::leftMouseUp,
                                              EventType::scrollWheel}));
    // `everything` holds four events from the bar: the move, the down and up of the click, and the
    // scroll. The move and click over the desktop never reach local monitors.
    EXPECT_EQ(everything.front(), EventType::mouseMoved);
    EXPECT_EQ(everything.size(), 4u);
    // Only the second move matches this monitor: the first was over our bar, and the desktop click
    // is outside its mask.
    EXPECT_EQ(globalMoves, (std::vector<EventType>{EventType::mouseMoved}));

    // Keys: to the local monitors while our application is active, to the global ones otherwise.
    std::vector<uint16_t> globalKeys;
    windowing.addGlobalMonitor(eventMask(EventType::keyDown),
                               [&](const Event& e) { globalKeys.push_back(e.keyCode); });
    windowing.activate(true);
    sim.keyDown(0, "a");
    windowing.deactivate();
    sim.keyDown(11, "b");
    // Only "a", pressed while active, reached `keysOnly`; "b", with key code 11, went to the
    // global monitor alone.
    EXPECT_EQ(keysOnly.size(), 1u);
    EXPECT_EQ(globalKeys, (std::vector<uint16_t>{11}));
    (void)bar;
}

TEST_F(WindowingTest, MonitorsRunInOrderAndMaySwallowChangeOrRemoveEachOther) {
    std::string typed;
    auto view = std::make_shared<ClosureView>([&] {
        return TextField("Search", {[&] { return typed; }, [&](std::string v) { typed = v; }})
            ->frame(200, 22);
    });
    // The override lets this non-activating panel become key, so its text field can take typed
    // keys.
    class Launcher : public Panel {
      public:
        using Panel::Panel;
        bool canBecomeKey() const override { return true; }
    };
    auto launcher = Panel::make<Launcher>(sim.platform().windowing, rt, Rect{100, 100, 200, 22},
                                          stylemask::kNonactivatingPanel);
    launcher->setContentView(std::make_shared<HostingView>(rt, view));
    launcher->makeKeyAndOrderFront();
    rt.runUntilIdle();
    windowing.activate(true);
    // Clicking the field gives it keyboard focus for the key presses below.
    sim.click(centreOf(*launcher));

    std::vector<std::string> order;
    // Captured by reference in the second monitor and filled in once the third is added, so the
    // removal uses the third monitor's real token.
    MonitorToken later = 0;
    std::optional<Event> current;
    // Records currentEvent during dispatch, swallows "x" by returning nullopt, and upper-cases the
    // first character of any other key for the monitors after it.
    windowing.addLocalMonitor(eventMask(EventType::keyDown), [&](const Event& e) -> std::optional<Event> {
        order.push_back("upper " + e.characters);
        current = windowing.currentEvent();
        if (e.characters == "x") return std::nullopt;  // swallowed
        Event changed = e;
        // Uses only the first character, so the replacement is always one character long.
        changed.characters = std::string(1, char(std::toupper(e.characters[0])));
        return changed;
    });
    windowing.addLocalMonitor(eventMask(EventType::keyDown), [&](const Event& e) -> std::optional<Event> {
        order.push_back("second " + e.characters);
        // The second monitor sees the changed event, so "q" arrives as "Q". The third is removed
        // mid-dispatch and misses Q, and the monitor added then first runs on the next key, E, as
        // the expected order shows.
        if (e.characters == "Q") {
            windowing.removeMonitor(later);
            windowing.addLocalMonitor(eventMask(EventType::keyDown), [&](const Event& ev) {
                order.push_back("added " + ev.characters);
                return std::optional<Event>(ev);
            });
        }
        return e;
    });
    later = windowing.addLocalMonitor(eventMask(EventType::keyDown), [&](const Event& e) {
        order.push_back("later " + e.characters);
        return std::optional<Event>(e);
    });

    sim.keyDown(0, "a");
    ASSERT_TRUE(current);
    EXPECT_EQ(current->type, EventType::keyDown);
    EXPECT_EQ(current->characters, "a");  // the event as it came, not as changed
    // Outside dispatch there is no current event.
    EXPECT_FALSE(windowing.currentEvent());
    // Swallowed by the first monitor, so only "upper x" is recorded and the field gets nothing.
    sim.keyDown(7, "x");
    sim.keyDown(12, "q");  // the second monitor removes the third and adds a fourth
    sim.keyDown(14, "e");
    EXPECT_EQ(order, (std::vector<std::string>{"upper a", "second A", "later A", "upper x", "upper q",
                                               "second Q", "upper e", "second E", "added E"}));
    EXPECT_EQ(typed, "AQE");  // the field gets the changed characters, never the swallowed key
}

TEST_F(WindowingTest, RefusedMonitorsAreNeverCalled) {
    // While monitors are refused, both add calls return token 0, nothing is registered, and no
    // platform add call is recorded.
    windowing.setMonitorsRefused(true);
    int calls = 0;
    EXPECT_EQ(windowing.addLocalMonitor(~EventMask{0},
                                        [&](const Event& e) {
                                            ++calls;
                                            return std::optional<Event>(e);
                                        }),
              0u);
    EXPECT_EQ(windowing.addGlobalMonitor(~EventMask{0}, [&](const Event&) { ++calls; }), 0u);
    EXPECT_EQ(windowing.monitorCount(), 0u);
    windowing.removeMonitor(0);  // harmless
    // Lifting the refusal does not register the earlier monitors: neither click calls them, while
    // the click at {100, 18}, inside the bar, still counts one tap.
    windowing.setMonitorsRefused(false);
    auto bar = makePanel({0, 0, 200, 36});
    sim.click({100, 18});
    sim.click({700, 500});
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(sim.callsNamed("NSEvent.addLocalMonitorForEvents").empty());
    (void)bar;
}

// --- Screenshots ---

class ScreenshotTest : public WindowingTest {
  protected:
    // A display to the right of the primary. Members initialise in order, so `side` exists before
    // `sideSpace` uses it.
    uint32_t side = sim.addDisplay("Side", Rect{1440, 0, 1280, 800});
    uint64_t otherSpace = sim.addSpace(display);
    uint64_t sideSpace = sim.addSpace(side);

    std::shared_ptr<Panel> labelled(Rect frame, std::string label,
                                    uint64_t style = stylemask::kNonactivatingPanel) {
        auto panel = Panel::make<Panel>(sim.platform().windowing, rt, frame, style);
        panel->setContentView(std::make_shared<HostingView>(
            rt, std::make_shared<ClosureView>([label] {
                // The text takes the panel's whole frame, so its clip matches the window.
                return Text(label)->frame(Element::FlexFrame{.maxWidth = kInfinity, .maxHeight = kInfinity});
            })));
        panel->orderFront();
        rt.runUntilIdle();
        return panel;
    }
    // The displays whose part of the screenshot shows `text`, by their clip ids.
    static std::vector<std::string> displaysShowing(const std::vector<SvgElement>& all,
                                                    const std::string& text) {
        std::vector<std::string> out;
        for (const SvgElement* t : named(all, "text")) {
            if (t->content != text) continue;
            for (size_t a : t->ancestors) {
                if (auto clip = urlTarget(all[a].attr("clip-path")); clip && clip->starts_with("disp"))
                    out.push_back(*clip);
            }
        }
        return out;
    }
    std::string clipOf(uint32_t displayID) const { return "disp" + std::to_string(displayID); }
};

TEST_F(ScreenshotTest, EachDisplayShowsThePanelsOnItsActiveSpace) {
    auto mainBar = labelled({0, 0, 1440, 36}, "Main bar");
    // The side display's bottom edge is 100 points above the primary's in AppKit's space.
    auto sideBar = labelled({1440, 100, 1280, 36}, "Side bar");
    // Spans x 1340 to 1540, across the displays' shared edge at x 1440.
    auto straddling = labelled({1340, 400, 200, 40}, "Straddle");
    auto everywhere = labelled({600, 400, 200, 40}, "Everywhere");
    // Ordered front again after the behaviour change; this panel is the one expected to stay on
    // the main display after the Space switch.
    everywhere->setCollectionBehavior(collectionbehavior::kCanJoinAllSpaces);
    everywhere->orderFront();
    auto gone = labelled({600, 600, 200, 40}, "Ordered out");
    gone->orderOut();
    // One of our application's windows placed on the other Space, so it is missing from the first
    // render and present after the switch.
    SimWindowSpec draft;
    draft.pid = app;
    draft.title = "Hidden draft";
    draft.frame = {200, 200, 500, 300};
    draft.space = otherSpace;
    sim.openWindow(draft);

    std::string doc = sim.renderSvg();
    auto all = parseSvg(doc);
    // The width 2720 is the primary's 1440 points plus the side display's 1280.
    EXPECT_EQ(all[0].attr("viewBox"), "0 0 2720 900");
    EXPECT_EQ(displaysShowing(all, "Main bar"), (std::vector<std::string>{clipOf(display)}));
    EXPECT_EQ(displaysShowing(all, "Side bar"), (std::vector<std::string>{clipOf(side)}));
    // A panel across the edge between the displays is drawn, clipped, on both.
    EXPECT_EQ(displaysShowing(all, "Straddle"), (std::vector<std::string>{clipOf(display), clipOf(side)}));
    EXPECT_TRUE(displaysShowing(all, "Ordered out").empty());
    EXPECT_FALSE(textIndex(all, "Hidden draft"));
    // Every id in the document must be unique, since clip-path references find their clip by id.
    std::set<std::string> ids;
    for (const SvgElement& e : all) {
        if (e.has("id")) {
            EXPECT_TRUE(ids.insert(e.attr("id")).second) << e.attr("id");
        }
    }

    // Another Space on the main display: its panels go, the side display and joiners stay.
    sim.switchToSpace(otherSpace);
    sim.finishDesktopSwitches();
    doc = sim.renderSvg();
    all = parseSvg(doc);
    EXPECT_TRUE(displaysShowing(all, "Main bar").empty());
    EXPECT_EQ(displaysShowing(all, "Side bar"), (std::vector<std::string>{clipOf(side)}));
    EXPECT_EQ(displaysShowing(all, "Everywhere"), (std::vector<std::string>{clipOf(display)}));
    EXPECT_TRUE(textIndex(all, "Hidden draft"));
    auto verdict = xmllint(doc);
    // xmllint returns nothing when the tool is absent, and the check is skipped.
    if (!verdict) GTEST_SKIP() << "xmllint is not installed";
    EXPECT_TRUE(verdict->ok) << verdict->output;
}

TEST_F(ScreenshotTest, AWindowShowsItsContentOnlyWithinItsFrame) {
    auto panel = labelled({100, 400, 200, 40}, "Clipped");
    // Another application's window too, whatever the length of its name, which is written only as
    // far as its room there and in the menu bar; and one too narrow for a title beside its buttons.
    const std::string longName(100000, 'W');
    const int32_t wide = sim.launchApp("com.example.wide", longName);
    const uint32_t window = sim.openWindow(wide, "Wide", space, Rect{400, 100, 300, 200});
    const Rect tiny{800, 100, 100, 100};
    sim.openWindow(app, "Start Page", space, tiny);
    sim.activateApp(wide);
    const std::string doc = sim.renderSvg();
    EXPECT_LT(doc.size(), 30000u);
    auto all = parseSvg(doc);
    // The rectangles the text is clipped to.
    const auto clipsOf = [&](const std::string& text) {
        std::vector<Rect> clips;
        for (const SvgElement* t : named(all, "text")) {
            // Only text with the wanted content walks its ancestors; others iterate an empty list.
            for (size_t a : t->content == text ? t->ancestors : std::vector<size_t>{}) {
                auto id = urlTarget(all[a].attr("clip-path"));
                for (const SvgElement* r : named(all, "rect")) {
                    // A rect counts when its nearest ancestor carries the referenced id, meaning
                    // it is the shape of that clip.
                    if (id && !r->ancestors.empty() && all[r->ancestors.back()].attr("id") == *id)
                        clips.push_back({r->num("x"), r->num("y"), r->num("width"), r->num("height")});
                }
            }
        }
        return clips;
    };
    const auto clippedTo = [](const std::vector<Rect>& clips, const Rect& frame) {
        return std::find(clips.begin(), clips.end(), frame) != clips.end();
    };
    EXPECT_TRUE(clippedTo(clipsOf("Clipped"), sim.window(panel->windowNumber())->frame));
    // The expected title is the name tail-truncated in the 12-point system font to the window's
    // width of 300 less 32 points.
    const std::string shown = textmetrics::truncateTail(longName, Font::system(12), 300 - 32).text;
    EXPECT_TRUE(clippedTo(clipsOf(shown), sim.window(window)->frame));
    for (const SvgElement* t : named(all, "text"))
        EXPECT_FALSE(t->num("y") < tiny.minY() + 28 && tiny.contains({t->num("x"), t->num("y")}));
}

TEST_F(ScreenshotTest, PanelsCarryTheirAlphaAndTitledOnesTheirFrameAndTitle) {
    auto faded = labelled({100, 400, 200, 40}, "Faded");
    faded->setAlphaValue(0.5);
    auto settings = labelled({300, 300, 400, 200}, "General", stylemask::kTitled);
    // Characters special to XML must be escaped in the document; the parsed content keeps the
    // entities, so the check below compares against the escaped form.
    settings->setTitle("Settings <beta> & more");
    auto all = parseSvg(sim.renderSvg());
    bool sawFaded = false, sawTitle = false;
    for (const SvgElement* t : named(all, "text")) {
        if (t->content == "Faded") {
            sawFaded = true;
            double opacity = 1;
            // Opacities of nested groups multiply, so the product over all ancestors is the
            // opacity the text is drawn with.
            for (size_t a : t->ancestors) {
                if (all[a].has("opacity")) opacity *= all[a].num("opacity");
            }
            EXPECT_EQ(opacity, 0.5);
        }
        if (t->content == "Settings &lt;beta&gt; &amp; more") {
            sawTitle = true;
            // The title bar lies above the content, which starts 28 points lower.
            const SimWindow* w = sim.window(settings->windowNumber());
            EXPECT_LT(t->num("y"), w->frame.minY() + 28);
        }
    }
    EXPECT_TRUE(sawFaded);
    EXPECT_TRUE(sawTitle);
    // The menu bar, with the frontmost application's name, is drawn where it takes its room: on
    // every display while displays have separate Spaces, else on the primary display only.
    std::string front = sim.frontmostPID() ? sim.app(*sim.frontmostPID())->name : "Finder";
    EXPECT_EQ(displaysShowing(all, front), (std::vector<std::string>{clipOf(display), clipOf(side)}));
    sim.setDisplaysHaveSeparateSpaces(false);
    EXPECT_EQ(displaysShowing(parseSvg(sim.renderSvg()), front), (std::vector<std::string>{clipOf(display)}));
}

TEST_F(ScreenshotTest, TheDockStandsAtItsEdgeAndAFullScreenDesktopShowsNeitherItNorTheMenuBar) {
    // Launching the Dock process is what makes the platter appear in the screenshot.
    sim.launchApp(std::string(SimDock::kBundleID), SimDock::kProcessName);
    sim.dock().setUserSide(SimDockSide::left);
    const auto dock = [this] {
        for (const SvgElement& r : parseSvg(sim.renderSvg())) {
            // The platter is the first element with this fill; an empty Rect means no Dock was
            // drawn.
            if (r.attr("fill") == "#f2f2f5")
                return Rect{r.num("x"), r.num("y"), r.num("width"), r.num("height")};
        }
        return Rect{};
    };
    // Along the left edge of the primary display, in the middle of its height below the menu bar.
    const Rect platter = dock();
    EXPECT_TRUE(platter.minX() >= 0 && platter.maxX() <= SimDock::kThickness && platter.width() > 50);
    // The platter is centred vertically in the band between the menu bar and the display's top at
    // 900, within one point.
    EXPECT_NEAR(platter.midY(), (SimDesktop::kMenuBarHeight + 900) / 2, 1);
    const auto menuBars = [this] { return displaysShowing(parseSvg(sim.renderSvg()), "Finder").size(); };
    // On a full-screen Space on the primary, the Dock goes and only the side display keeps its
    // menu bar.
    sim.switchToSpace(sim.addSpace(display, kSimSpaceTypeFullScreen));
    sim.finishDesktopSwitches();
    EXPECT_TRUE(dock().isEmpty());
    EXPECT_EQ(menuBars(), 1u);  // the side display's
    // The pointer on the band the menu bar takes at the top of the display brings it.
    sim.mouseMove({700, 900 - SimDesktop::kMenuBarHeight + 5});
    EXPECT_EQ(menuBars(), 2u);
}

TEST_F(ScreenshotTest, AFullScreenWindowHasNoTitleBarAndTitleBarsFollowTheAppearance) {
    const uint64_t full = sim.addSpace(display, kSimSpaceTypeFullScreen);
    // Poster sits on the full-screen Space and Notes on the current one, so at first only Notes
    // draws a title bar, the only path in the document.
    sim.openWindow(app, "Poster", full, Rect{0, 0, 1440, 900});
    sim.openWindow(app, "Notes", space, Rect{100, 100, 400, 300});
    const auto titleBars = [this] {
        std::vector<std::string> fills;
        const auto doc = parseSvg(sim.renderSvg());
        for (const SvgElement* p : named(doc, "path")) fills.push_back(p->attr("fill"));
        return fills;
    };
    EXPECT_EQ(titleBars(), std::vector<std::string>{"#e3e3e6"});
    windowing.setSystemAppearanceDark(true);
    EXPECT_EQ(titleBars(), std::vector<std::string>{"#323236"});

    sim.switchToSpace(full);
    sim.finishDesktopSwitches();
    // Once on the full-screen Space, Notes is not shown and Poster has no title bar, so no path
    // remains.
    EXPECT_TRUE(titleBars().empty());
    // The menu bar the pointer brings covers the window's top, its content not showing through.
    sim.mouseMove({700, 900 - 5});
    const auto all = parseSvg(sim.renderSvg());
    EXPECT_FALSE(textIndex(all, "Poster"));
    const auto bar = std::find_if(all.begin(), all.end(), [](const SvgElement& e) {
        return e.name == "rect" && e.attr("x") == "0" && e.attr("y") == "0" &&
               e.num("height") == SimDesktop::kMenuBarHeight;
    });
    ASSERT_NE(bar, all.end());
    // A fill-opacity of 1 keeps the menu bar opaque, so the window's top does not show through.
    EXPECT_EQ(bar->attr("fill-opacity"), "1");
}

}  // namespace
}  // namespace qv
