/*
 * Checks Panel, a window of the test's own process shown through the simulated window server,
 * together with what reaches it through SimWindowing: levels and ordering, Spaces, pointer and key
 * events, context menus, tracking areas and animations. It also covers the outside-click monitor
 * and the SVG rendering of a sample bar. PanelTest provides a desktop with one application whose
 * windows it opens. makePanel builds a panel at a level, with an optional hosted view, and the
 * panel stays off screen until ordered in. A panel's frame lands in window-server space with y
 * counted from the other edge: a 36-high bar at y 0 lands at 864.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "sim/SimWindowing.h"
#include "support/SimDesktops.h"
#include "ui/OutsideClickMonitor.h"
#include "ui/Panel.h"
#include "ui/SampleBarView.h"
#include "ui/SvgQuery.h"
#include "ui/SvgRenderer.h"
#include "ui/XmlLint.h"

namespace qv {
namespace {

// A one-application desktop whose open() adds windows to that application.
class PanelTest : public testing::OneAppDesktop<> {
  protected:
    PanelTest() : OneAppDesktop("com.example.compass", "Compass") {}

    // Builds over the simulated windowing and runtime, sets the level at once, and wraps a view in
    // a HostingView only when one is given.
    std::shared_ptr<Panel> makePanel(Rect frame, int level, std::shared_ptr<View> view = nullptr,
                                     uint64_t style = stylemask::kNonactivatingPanel) {
        auto panel = Panel::make<Panel>(sim.platform().windowing, rt, frame, style);
        panel->setLevel(level);
        if (view) panel->setContentView(std::make_shared<HostingView>(rt, view));
        return panel;
    }
    // Opens a window of the desktop's one application, titled Start Page unless told otherwise.
    uint32_t openAppWindow(Rect wsFrame, std::string title = "Start Page") {
        return open(std::move(title), wsFrame);
    }
    // Ids of on-screen windows in the window server's order, front to back.
    std::vector<uint32_t> onScreenIDs() {
        std::vector<uint32_t> ids;
        auto list = sim.platform().windowServer.copyWindowList(windowlist::kOptionOnScreenOnly, 0);
        for (const Value& e : *list->asArray())
            ids.push_back(e["kCGWindowNumber"].asNumberObject()->uint32Value());
        return ids;
    }
};

TEST_F(PanelTest, APanelIsAWindowOfOurProcessAtItsLevelAndInWindowOrder) {
    uint32_t window = openAppWindow({100, 100, 800, 600});
    auto bar = makePanel({0, 0, 1440, 36}, windowlevel::kMainMenu);
    EXPECT_EQ(onScreenIDs(), (std::vector<uint32_t>{window}));  // not on screen before ordered in
    bar->orderFrontRegardless();
    // Front to back, the bar stands above the application's window.
    ASSERT_EQ(onScreenIDs(), (std::vector<uint32_t>{bar->windowNumber(), window}));
    const SimWindow* w = sim.window(bar->windowNumber());
    // The window belongs to the test's own process, not to the desktop's application.
    EXPECT_EQ(w->ownerPID, sim.ownPID());
    // The main-menu level shows as layer 24 in the window server.
    EXPECT_EQ(w->layer, 24);
    EXPECT_EQ(w->frame, (Rect{0, 864, 1440, 36}));  // the bottom of the screen, in window-server space
    EXPECT_EQ(w->spaces, (std::set<uint64_t>{space}));

    // Above the normal window even after that window is raised; a normal-level panel goes by order.
    sim.raiseWindow(window);
    // The main-menu level keeps the bar in front even after the application's window is raised.
    EXPECT_EQ(onScreenIDs().front(), bar->windowNumber());
    // A normal-level panel sits among normal windows purely by ordering.
    auto preview = makePanel({200, 200, 300, 200}, windowlevel::kNormal);
    preview->orderFront();
    EXPECT_EQ(onScreenIDs(), (std::vector<uint32_t>{bar->windowNumber(), preview->windowNumber(), window}));
    preview->orderBelow(window);
    EXPECT_EQ(onScreenIDs(), (std::vector<uint32_t>{bar->windowNumber(), window, preview->windowNumber()}));

    // Frames and levels follow the panel; ordered out it leaves the screen, closed the list.
    bar->setFrame({0, 0, 1440, 44}, true);
    // Frame changes are translated the same way: 44 high at y 0 lands at 856.
    EXPECT_EQ(sim.window(bar->windowNumber())->frame, (Rect{0, 856, 1440, 44}));
    bar->setLevel(windowlevel::kPopUpMenu);
    EXPECT_EQ(sim.window(bar->windowNumber())->layer, 101);
    bar->orderOut();
    // Ordered out, the bar leaves the on-screen list, though its window remains.
    EXPECT_EQ(onScreenIDs(), (std::vector<uint32_t>{window, preview->windowNumber()}));
    // Saved first, because the panel's window is gone after close.
    uint32_t number = preview->windowNumber();
    preview->close();
    EXPECT_FALSE(sim.window(number));
    // Closing goes through exactly one close call.
    EXPECT_EQ(sim.callsNamed("NSWindow.close").size(), 1u);
}

// The window server as our windows tell it of their changes.
class RecordingWindowing : public SimWindowing {
  public:
    using SimWindowing::SimWindowing;
    // Records each property before passing the change on, so the test sees exactly which changes
    // the panel reported.
    void windowDidChange(NativeWindow& window, WindowProperty property) override {
        changes.push_back(property);
        SimWindowing::windowDidChange(window, property);
    }
    std::vector<WindowProperty> changes;
};

TEST_F(PanelTest, TheWindowServerHearsOfEachPropertyChangeOnceThePanelIsItsWindow) {
    RecordingWindowing windowing(sim);
    // Made directly and attached only below; until then its property changes are not reported.
    auto panel = std::make_shared<Panel>(windowing, rt, Rect{0, 0, 300, 30}, stylemask::kBorderless);
    panel->setHidesOnDeactivate(false);  // not yet a window of the window server
    panel->attach();
    panel->setCollectionBehavior(collectionbehavior::kCanJoinAllSpaces);
    panel->setCollectionBehavior(collectionbehavior::kCanJoinAllSpaces);  // no change
    panel->setIgnoresMouseEvents(true);
    panel->setLevel(windowlevel::kFloating);
    // Exactly three reports: neither the repeated collection behaviour nor the setting made before
    // attach appears.
    EXPECT_EQ(windowing.changes, (std::vector{WindowProperty::collectionBehavior,
                                              WindowProperty::ignoresMouseEvents, WindowProperty::level}));
    EXPECT_EQ(sim.window(panel->windowNumber())->layer, windowlevel::kFloating);
}

TEST_F(PanelTest, PanelsThatJoinAllSpacesOrMoveToTheActiveOneFollowTheUser) {
    // A second Space on the same display.
    uint64_t other = sim.addSpace(display);
    auto everywhere = makePanel({0, 0, 100, 100}, windowlevel::kFloating);
    everywhere->setCollectionBehavior(collectionbehavior::kCanJoinAllSpaces);
    everywhere->orderFront();
    // Joining all Spaces puts the window on both.
    EXPECT_EQ(sim.window(everywhere->windowNumber())->spaces, (std::set<uint64_t>{space, other}));

    auto settings = makePanel({0, 0, 100, 100}, windowlevel::kFloating);
    settings->setCollectionBehavior(collectionbehavior::kMoveToActiveSpace);
    settings->orderFront();
    sim.switchToSpace(other);
    // After the switch finishes, the move-to-active panel is off screen until it is ordered in
    // again.
    sim.finishDesktopSwitches();
    EXPECT_FALSE(sim.isOnScreen(*sim.window(settings->windowNumber())));
    settings->orderFront();
    // Ordered front again, it moves to the active Space alone.
    EXPECT_EQ(sim.window(settings->windowNumber())->spaces, (std::set<uint64_t>{other}));
}

TEST_F(PanelTest, PointerEventsGoToThePanelUnderThePointerOrToOtherApplicationsAndGlobalMonitors) {
    int taps = 0;
    // A 100-wide red tile that counts taps, then a spacer that draws nothing.
    auto view = std::make_shared<ClosureView>([&] {
        return HStack(
            {Rectangle()->fillWith(Color::red())->frame(100, 36)->onTapGesture([&] { ++taps; }), Spacer()});
    });
    auto bar = makePanel({0, 0, 1440, 36}, windowlevel::kMainMenu, view);
    bar->orderFrontRegardless();
    bar->contentView()->layoutNow();
    uint32_t window = openAppWindow({100, 100, 800, 600});

    std::vector<EventType> global, local;
    auto& windowing = sim.windowing();
    windowing.addGlobalMonitor(EventType::leftMouseDown | EventType::mouseMoved,
                               [&](const Event& e) { global.push_back(e.type); });
    // Records presses and hands each event back unchanged, so the bar still receives it.
    MonitorToken localToken =
        windowing.addLocalMonitor(eventMask(EventType::leftMouseDown), [&](const Event& e) {
            local.push_back(e.type);
            return std::optional<Event>(e);
        });

    sim.click({50, 18});  // on the drawn part of the bar
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(local, (std::vector<EventType>{EventType::leftMouseDown}));
    // A press that our panel handled reaches no global monitor.
    EXPECT_TRUE(global.empty());
    // Clicking the bar does not make the application frontmost.
    EXPECT_NE(sim.frontmostPID(), app);

    // The transparent rest of the bar lets the click through to the desktop; the window activates.
    sim.click({500, 18});
    EXPECT_EQ(global, (std::vector<EventType>{EventType::leftMouseDown}));
    sim.click({300, 500});  // on the app's window
    EXPECT_EQ(sim.frontmostPID(), app);
    // The click on the application's window reached the global monitor too.
    EXPECT_EQ(global.size(), 2u);
    (void)window;

    // A local monitor that swallows the click keeps it from the bar.
    windowing.removeMonitor(localToken);
    // Returning std::nullopt swallows the press before the bar sees it.
    windowing.addLocalMonitor(eventMask(EventType::leftMouseDown), [](const Event&) { return std::nullopt; });
    sim.click({50, 18});
    EXPECT_EQ(taps, 1);
    // A panel that ignores the mouse lets everything through.
    bar->setIgnoresMouseEvents(true);
    // panelAt no longer finds the bar at that point.
    EXPECT_FALSE(sim.windowing().panelAt({50, 18}));
}

TEST_F(PanelTest, AContextMenuIsRecordedAndAnItemPickedByItsTitlesRunsItsAction) {
    std::vector<std::string> chosen;
    bool pinned = false;
    auto view = std::make_shared<ClosureView>([&] {
        // The menu is built anew on each request, so Bar's state reflects pinned at that moment.
        return Rectangle()->fillWith(Color::gray())->frame(200, 36)->contextMenu([&] {
            Menu menu;
            menu.items.push_back(MenuItem::button("Quit Compass", [&] { chosen.push_back("quit"); }));
            menu.items.push_back(MenuItem::separator());
            Menu pin;
            MenuItem bar = MenuItem::button("Bar", [&] { pinned = !pinned; });
            bar.state = pinned ? MenuItemState::on : MenuItemState::off;
            pin.items.push_back(bar);
            MenuItem appMenu = MenuItem::button("App menu", [&] { chosen.push_back("app menu"); });
            // Disabled, so picking it fails and its action never runs.
            appMenu.enabled = false;
            pin.items.push_back(appMenu);
            menu.items.push_back(MenuItem::sub("Pin to", pin));
            return menu;
        });
    });
    auto bar = makePanel({0, 0, 200, 36}, windowlevel::kMainMenu, view);
    bar->orderFrontRegardless();
    bar->contentView()->layoutNow();
    // A right click on the bar opens its context menu, tied to the bar's window.
    sim.rightClick({100, 18});
    ASSERT_TRUE(sim.windowing().openMenu());
    EXPECT_EQ(sim.windowing().openMenu()->windowNumber, bar->windowNumber());
    EXPECT_EQ(sim.callsNamed("NSMenu.popUpContextMenu").size(), 1u);
    EXPECT_FALSE(sim.pickMenuItem({"Pin to", "App menu"}));  // disabled
    EXPECT_FALSE(sim.pickMenuItem({"Pin to", "Dock"}));      // no such item
    EXPECT_TRUE(sim.pickMenuItem({"Pin to", "Bar"}));
    EXPECT_TRUE(pinned);
    EXPECT_FALSE(sim.windowing().openMenu());  // choosing closed it
    // With no menu open, nothing can be picked.
    EXPECT_FALSE(sim.pickMenuItem({"Quit Compass"}));
    sim.rightClick({100, 18});
    // Reopened, the rebuilt menu shows Bar as on.
    EXPECT_EQ(sim.windowing().openMenu()->menu.find({"Pin to", "Bar"})->state, MenuItemState::on);
    EXPECT_TRUE(sim.pickMenuItem({"Quit Compass"}));
    EXPECT_EQ(chosen, (std::vector<std::string>{"quit"}));
}

TEST_F(PanelTest, KeysGoToTheFocusedFieldOfTheKeyPanelAfterTheLocalMonitors) {
    std::string query;
    auto view = std::make_shared<ClosureView>([&] {
        return TextField("Search applications...", {[&] { return query; }, [&](std::string v) { query = v; }})
            ->frame(280, 22);
    });
    class LauncherPanel : public Panel {
      public:
        using Panel::Panel;
        // Overridden to true, so makeKeyAndOrderFront can make this non-activating panel key.
        bool canBecomeKey() const override { return true; }
    };
    auto launcher = Panel::make<LauncherPanel>(sim.platform().windowing, rt, Rect{5, 44, 300, 400},
                                               stylemask::kNonactivatingPanel);
    launcher->setContentView(std::make_shared<HostingView>(rt, view));
    launcher->makeKeyAndOrderFront();
    launcher->contentView()->layoutNow();
    // Our application is activated, so the key panel receives keys.
    sim.windowing().activate(true);
    EXPECT_TRUE(launcher->isKeyWindow());
    std::vector<uint16_t> arrows;
    // Swallows up and down arrows before the text field sees them, and passes every other key on.
    sim.windowing().addLocalMonitor(
        eventMask(EventType::keyDown), [&](const Event& e) -> std::optional<Event> {
            if (e.keyCode == keycodes::kUpArrow || e.keyCode == keycodes::kDownArrow) {
                arrows.push_back(e.keyCode);
                return std::nullopt;
            }
            return e;
        });
    // Its first text field has the keys from the moment the panel is key, before any click.
    sim.keyDown(8, "c");
    // Keys sent after a click inside the panel still reach the field.
    sim.click(launcher->convertToScreen({150, 200}));
    sim.keyDown(keycodes::kDownArrow);
    sim.keyDown(31, "o");
    EXPECT_EQ(query, "co");
    EXPECT_EQ(arrows, (std::vector<uint16_t>{keycodes::kDownArrow}));
    // Another application activated: the panel resigns key and keys go elsewhere.
    sim.windowing().deactivate();
    EXPECT_FALSE(launcher->isKeyWindow());
    sim.keyDown(0, "a");
    EXPECT_EQ(query, "co");
}

TEST_F(PanelTest, APressOutsideClosesThePanelUnlessItIsALeftPressOnItsToggle) {
    auto panel = makePanel(Rect{5, 44, 300, 400}, windowlevel::kFloating);
    auto bar = makePanel(Rect{0, 0, 1440, 36}, windowlevel::kMainMenu);
    panel->orderFront();
    bar->orderFront();
    openAppWindow(Rect{600, 100, 400, 300});
    int closes = 0;
    const Rect toggle{8, 4, 29, 28};  // the bar's menu button
    // Calls the close action on a press outside the panel, except a left press that the predicate
    // claims for the toggle.
    OutsideClickMonitor monitor(
        sim.platform().windowing, panel, [&] { ++closes; }, [&](Point p) { return toggle.contains(p); });
    sim.click(Point{100, 200});  // inside
    sim.click(Point{20, 18});    // the toggle: its own action closes
    EXPECT_EQ(closes, 0);
    sim.rightClick(Point{20, 18});  // any other press outside closes: a right click on the toggle,
    sim.click(Point{700, 18});      // the bar elsewhere,
    sim.click(Point{800, 600});     // another application's window
    EXPECT_EQ(closes, 3);
    // Once the panel is ordered out, presses no longer call the close action.
    panel->orderOut();
    sim.click(Point{700, 18});
    EXPECT_EQ(closes, 3) << "a hidden panel is not closed again";

    // With monitors refused, the monitor made next holds 0 as both of its tokens.
    sim.windowing().setMonitorsRefused(true);
    OutsideClickMonitor without(sim.platform().windowing, panel, [&] { ++closes; });
    EXPECT_EQ(without.localMonitor(), 0u);
    EXPECT_EQ(without.globalMonitor(), 0u);
}

TEST_F(PanelTest, TrackingAreasReportEnteringAndLeavingToTheirOwner) {
    class Popup : public Panel {
      public:
        using Panel::Panel;
        std::vector<std::string> log;
        void mouseEntered(const Event&) override { log.push_back("entered"); }
        void mouseExited(const Event&) override { log.push_back("exited"); }
    };
    auto popup = Panel::make<Popup>(sim.platform().windowing, rt, Rect{100, 44, 358, 336},
                                    stylemask::kNonactivatingPanel);
    popup->setLevel(windowlevel::kPopUpMenu);
    popup->setContentView(std::make_shared<HostingView>(
        rt, std::make_shared<ClosureView>([] { return Rectangle()->fillWith(Color::windowBackground()); })));
    // The area spans the popup's content bounds, with the options given as a raw mask and the
    // popup as owner.
    auto area = std::make_shared<TrackingArea>();
    area->rect = popup->contentView()->bounds();
    area->options = 0x287;
    area->owner = popup;
    popup->contentView()->addTrackingArea(area);
    popup->orderFrontRegardless();
    popup->contentView()->layoutNow();
    // Outside, then inside twice, then outside again, which gives one entered and one exited.
    sim.mouseMove({50, 100});
    sim.mouseMove({200, 200});
    sim.mouseMove({210, 210});
    sim.mouseMove({600, 200});
    EXPECT_EQ(popup->log, (std::vector<std::string>{"entered", "exited"}));
}

TEST_F(PanelTest, FrameAndAlphaAnimationsCompleteOnTheClock) {
    auto panel = makePanel({100, 44, 358, 336}, windowlevel::kPopUpMenu);
    // Starts transparent at x 100, so both animations run from known values.
    panel->setAlphaValue(0);
    panel->orderFrontRegardless();
    panel->animateAlpha(1, Animation::easeOut(0.15));
    panel->animateFrame({300, 44, 358, 336}, Animation::easeInOut(0.15));
    EXPECT_TRUE(panel->isAnimating());
    // Two running animations, alpha first, in the order they were started.
    ASSERT_EQ(panel->animations().size(), 2u);
    EXPECT_EQ(panel->animations()[0].target, "alpha");
    EXPECT_EQ(panel->animations()[0].animation.curve, AnimationCurve::easeOut);
    rt.advance(0.149);
    // Nothing moves before the end: at 0.149 seconds both values still stand where they began.
    EXPECT_EQ(panel->alpha(), 0);
    EXPECT_EQ(panel->frame().minX(), 100);
    rt.advance(0.001);
    EXPECT_FALSE(panel->isAnimating());
    // At 0.15 seconds both finish, and the alpha reaches the window server too.
    EXPECT_EQ(panel->alpha(), 1);
    EXPECT_EQ(sim.window(panel->windowNumber())->alpha, 1.0f);
    EXPECT_EQ(panel->frame().minX(), 300);
    // A second move replaces a running one: only the last target is reached.
    panel->animateFrame({400, 44, 358, 336}, Animation::easeInOut(0.15));
    rt.advance(0.1);
    // Started 0.1 seconds into the move to 400, which it replaces.
    panel->animateFrame({500, 44, 358, 336}, Animation::easeInOut(0.15));
    rt.advance(0.1);
    // At 0.2 seconds the frame still reads 300, because the replacing move needs its full 0.15
    // seconds.
    EXPECT_EQ(panel->frame().minX(), 300);
    rt.advance(0.051);
    // At 0.251 seconds, 0.151 seconds after it began, the last target is reached.
    EXPECT_EQ(panel->frame().minX(), 500);
    // A closed panel's pending animation does nothing.
    panel->animateAlpha(0.5, Animation::easeOut(0.2));
    // Closing before the alpha animation ends, so the check below shows it was never applied.
    panel->close();
    rt.advance(1);
    EXPECT_EQ(panel->alpha(), 1);
}

TEST_F(PanelTest, TheSampleBarAtTheBottomOfTheDisplayRendersToValidSvg) {
    // The second chip's title needs XML escaping, and only the third carries a badge, "3".
    std::vector<SampleBarView::Chip> chips = {
        {"Compass", Image::named("Compass", 64, 64), std::nullopt, true},
        {"Inkwell <notes> & \"drafts\"", Image::filled(4, 4, 0x3366FFFF), std::nullopt, false},
        {"Harbor Mail", Image::named("Harbor Mail", 64, 64), std::string("3"), false},
    };
    auto view = std::make_shared<SampleBarView>(chips);
    auto bar = makePanel({0, 0, 1440, 36}, windowlevel::kMainMenu, view);
    // Dark appearance, so the text must come out light.
    bar->contentView()->setAppearance(Appearance::darkAqua);
    bar->orderFrontRegardless();
    openAppWindow({200, 150, 900, 600}, "Inbox — 3 unread & more");
    rt.runUntilIdle();

    const DisplayList& list = bar->contentView()->displayList();
    const DrawOp* badge = list.findText("3");
    const DrawOp* mail = list.findText("Harbor Mail");
    ASSERT_TRUE(badge && mail);
    EXPECT_LT(badge->frame.maxX(), mail->frame.minX());  // the badge's room is reserved before the title
    EXPECT_EQ(list.findText("Compass")->color.r, 1);     // dark bar: light text
    // The chips stand in the scroll view after the menu tile and a divider, in their order.
    EXPECT_LT(list.findText("Compass")->frame.maxX(), mail->frame.minX());
    // Its left edge is past 49 points, after the menu tile and the divider.
    EXPECT_GT(list.findText("Compass")->frame.minX(), 49);

    // Hovering and clicking a chip through the simulated pointer.
    Point onMail = bar->convertToScreen({mail->frame.midX(), 2});  // above the drawn chip, still in the bar
    sim.mouseMove(onMail);
    // The pointer over the bar above a chip's drawing still hovers that chip.
    EXPECT_EQ(view->hoveredChip, "Harbor Mail");
    sim.click(onMail);
    EXPECT_EQ(view->tappedChips, (std::vector<std::string>{"Harbor Mail"}));
    sim.mouseMove({700, 500});
    // Leaving the bar clears the hover.
    EXPECT_FALSE(view->hoveredChip);

    std::string barSvg = SvgRenderer::render(list);
    EXPECT_TRUE(textIndex(parseSvg(barSvg), "Inkwell &lt;notes&gt; &amp; "));  // cut at 140 points
    // Images are embedded as base64 PNG data URLs.
    EXPECT_NE(barSvg.find("data:image/png;base64,"), std::string::npos);
    // The whole simulated screen, with the application's window and our bar.
    std::string screenshot = sim.renderSvg();
    const auto shot = parseSvg(screenshot);
    ASSERT_TRUE(textIndex(shot, "Inbox — 3 unread &amp; more"));
    ASSERT_TRUE(textIndex(shot, "Harbor Mail"));
    // Our bar is drawn after (above) the app's window.
    EXPECT_GT(*textIndex(shot, "Harbor Mail"), *textIndex(shot, "Inbox"));

    // Both documents go to xmllint when it is present; otherwise the test is skipped.
    for (const std::string* doc : {&barSvg, &screenshot}) {
        auto verdict = xmllint(*doc);
        if (!verdict) GTEST_SKIP() << "xmllint is not installed";
        EXPECT_TRUE(verdict->ok) << verdict->output;
    }
}

TEST(SvgRendererTest, EscapesTextAndReplacesWhatXmlCannotHold) {
    // The five XML-special characters become entities.
    EXPECT_EQ(SvgRenderer::escape("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&apos;");
    // A control character that XML cannot hold becomes a space.
    EXPECT_EQ(SvgRenderer::escape(std::string("x\x01y")), "x y");
    EXPECT_EQ(SvgRenderer::escape(std::string("\xff")),
              "\xef\xbf\xbd");  // not UTF-8: the replacement character
    // Numbers print with at most two decimals and no trailing zeros, and a negative value that
    // rounds to zero prints as 0.
    EXPECT_EQ(SvgRenderer::number(1.0), "1");
    EXPECT_EQ(SvgRenderer::number(0.126), "0.13");
    EXPECT_EQ(SvgRenderer::number(-0.001), "0");
}

}  // namespace
}  // namespace qv
