/*
 * Drives the settings window controller on a simulated desktop of two displays and checks it only
 * through the display list its content view draws. The fixture's open() sets the operating system
 * version, builds the settings, hotkey manager and dock controller, and hands them to the
 * controller through a closure that assembles the services. It then shows the window and lets the
 * runtime go idle. Helpers find a row by its title text, then the capsule track and round knob
 * beside it, to read or click a switch. The tests cover the window's placement and lifetime,
 * version-dependent sections, symbol drawings, switches and the footer.
 */
#include <gtest/gtest.h>

#include <map>

#include "bar/DockController.h"
#include "settings/SettingsWindowController.h"
#include "sim/SimAppKit.h"
#include "sim/SimWindowing.h"
#include "support/SimDesktops.h"
#include "ui/SymbolDrawings.h"

namespace qv {
namespace {

// The settings window on a desktop of two displays, built as the program builds it.
class SettingsWindowTest : public testing::TwoDisplays {
  protected:
    // The second display sits at x 1440, right of the main one, so a window centred on the main
    // screen must ignore it.
    SettingsWindowTest() : TwoDisplays({1440, 0, 1920, 1080}, "Studio") {}

    // These run after the TwoDisplays base is built, so main and side already exist when each gets
    // a Space.
    uint64_t desk = sim.addSpace(main);
    uint64_t sideDesk = sim.addSpace(side);
    std::shared_ptr<UserSettings> settings;
    std::shared_ptr<HotkeyManager> hotkey;
    std::shared_ptr<DockController> dock;
    // Gates the footer's update check; checks counts how often the check callback actually ran.
    Published<bool> canCheck{false};
    int checks = 0;
    std::shared_ptr<SettingsWindowController> controller;

    // Settings are created first because the hotkey manager and dock controller are built from
    // them; calling open() again replaces all four objects.
    void open(int systemVersion = 27) {
        sim.setOperatingSystemMajorVersion(systemVersion);
        settings = UserSettings::create(sim.platform());
        hotkey = HotkeyManager::create(sim.platform(), *settings);
        dock = DockController::create(sim.platform(), settings);
        // The closure captures this and reads the members when it runs, so the fixture must
        // outlive the controller; the two booleans are true only for a version of 27 or more.
        controller = SettingsWindowController::create(sim.platform(), [this, systemVersion] {
            return SettingsServices{
                *settings,          *hotkey, *dock, canCheck, [this] { ++checks; }, systemVersion >= 27,
                systemVersion >= 27};
        });
        controller->show();
        // Lets the work queued by show() finish before a test inspects the window.
        rt.runUntilIdle();
    }
    SettingsPanelContent& content() {
        // The cast relies on the panel's root view being the settings content.
        return static_cast<SettingsPanelContent&>(*controller->panel->contentView()->rootView());
    }
    const DisplayList& list() {
        // Drains queued work and forces a layout, so the list reflects settings changed just
        // before the call.
        rt.runUntilIdle();
        controller->panel->contentView()->layoutNow();
        return controller->panel->contentView()->displayList();
    }
    bool shows(const std::string& text) { return list().findText(text) != nullptr; }
    // The switch of a row: the track beside its title.
    const DrawOp* switchOf(const std::string& title) {
        const DisplayList& l = list();
        const DrawOp* t = l.findText(title);
        if (!t) return nullptr;
        // The first capsule in draw order that starts right of the title's right edge and whose
        // top is within 4 points of the title's top is taken as that row's switch.
        for (const DrawOp& op : l.ops) {
            if (op.kind == DrawOp::Kind::shape && op.shape.kind == ShapeKind::capsule &&
                op.frame.minX() > t->frame.maxX() && std::abs(op.frame.minY() - t->frame.minY()) < 4)
                return &op;
        }
        return nullptr;
    }
    bool isOn(const std::string& title) {
        const DrawOp* track = switchOf(title);
        // switchOf has just laid out, so the list is read without another layout; the knob is the
        // circle whose centre falls inside the track, and the switch is on when that centre is
        // right of the track's centre.
        for (const DrawOp& op : controller->panel->contentView()->displayList().ops) {
            if (track && op.kind == DrawOp::Kind::shape && op.shape.kind == ShapeKind::circle &&
                track->frame.contains({op.frame.midX(), op.frame.midY()}))
                return op.frame.midX() > track->frame.midX();
        }
        // Reached when no track or no knob is found; records a non-fatal failure and reports off.
        ADD_FAILURE() << "no switch " << title;
        return false;
    }
    void storeTheme(const std::string& text) {
        // The whole data is copied, edited and assigned back, so subscribers see a single change
        // carrying the new theme.
        auto data = *settings->data;
        data.theme = text;
        settings->data = data;
    }
    void clickSwitch(const std::string& title) {
        const DrawOp* s = switchOf(title);
        // A failed ASSERT here returns from this helper only; the test carries on.
        ASSERT_TRUE(s) << title;
        auto& host = *controller->panel->contentView();
        host.mouseDown({s->frame.midX(), s->frame.midY()});
        host.mouseUp({s->frame.midX(), s->frame.midY()});
        rt.runUntilIdle();
    }
    void scrollDown(double by) {
        // Point 210,280 lies inside the 420 by 560 content; a negative vertical delta scrolls
        // towards the bottom.
        controller->panel->contentView()->scrollWheel({210, 280}, 0, -by);
        rt.runUntilIdle();
    }
};

TEST_F(SettingsWindowTest, OneWindowCentredOnTheMainScreenFloatingWhileKeyAndFreshAfterAClose) {
    open();
    auto panel = controller->panel;
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->title(), "quillVorn settings");
    EXPECT_EQ(panel->styleMask(), 3u);
    EXPECT_EQ(panel->collectionBehavior(), 258u);
    // Origin 510,170 is where a 420 by 560 rect sits centred in a 1440 by 900 frame: (1440 − 420)
    // / 2 and (900 − 560) / 2.
    EXPECT_EQ(panel->contentRect(), (Rect{510, 170, 420, 560}));
    EXPECT_TRUE(panel->isKeyWindow());
    EXPECT_EQ(panel->level(), 3);
    EXPECT_FALSE(panel->hidesOnDeactivate());

    // Shown again while on screen: the same window, where it was.
    panel->setFrameOrigin({20, 30});
    // Moved first, so an unchanged origin shows that the same panel was brought forward rather
    // than rebuilt and centred again.
    controller->show();
    EXPECT_EQ(controller->panel, panel);
    EXPECT_EQ(panel->frame().origin, (Point{20, 30}));

    // The level follows key status: it falls to 0 while another window is key and returns on
    // becoming key.
    panel->resignKey();
    EXPECT_EQ(panel->level(), 0);
    panel->becomeKey();
    EXPECT_EQ(panel->level(), 3);

    // Command-W closes it through the handler; the next one is new and centred again.
    sim.keyDown(13, "w", modifierflags::kCommand);
    rt.runUntilIdle();
    EXPECT_TRUE(panel->isClosed());
    // Closing clears the controller's panel, which is why the next show() builds a new, centred
    // window.
    EXPECT_FALSE(controller->panel);
    controller->show();
    rt.runUntilIdle();
    ASSERT_TRUE(controller->panel);
    EXPECT_NE(controller->panel, panel);
    EXPECT_EQ(controller->panel->contentRect(), (Rect{510, 170, 420, 560}));
}

TEST_F(SettingsWindowTest, WithNoScreenAtAllTheWindowStandsAtTheOriginAndShows) {
    sim.setScreensAvailable(false);
    open();
    ASSERT_TRUE(controller->panel);
    // With no screen to centre on, the content rect keeps its size and sits at 0,0.
    EXPECT_EQ(controller->panel->contentRect(), (Rect{0, 0, 420, 560}));
    EXPECT_TRUE(controller->panel->isVisible());
}

TEST_F(SettingsWindowTest, SectionsFollowTheSystemVersion) {
    // At version 25 the frosted row is absent, and after scrolling to the bottom only the launcher
    // section of these three is present.
    open(25);
    EXPECT_TRUE(shows("Show on all displays"));
    EXPECT_FALSE(shows("Frosted glass"));
    scrollDown(2000);
    EXPECT_FALSE(shows("WINDOW SWITCHER"));
    EXPECT_FALSE(shows("WINDOW TILING"));
    EXPECT_TRUE(shows("LAUNCHER"));

    controller->panel->close();
    // An unknown theme text shows the theme the system gives it: longhorn at 26, frosted at 27.
    open(26);
    // The theme is stored after open(), so the row is drawn from the changed setting.
    storeTheme("neon");
    EXPECT_FALSE(isOn("Frosted glass"));
    scrollDown(2000);
    EXPECT_FALSE(shows("WINDOW SWITCHER"));
    controller->panel->close();
    open(27);
    storeTheme("neon");
    EXPECT_TRUE(isOn("Frosted glass"));
    // Showing a fallback does not rewrite the stored text.
    EXPECT_EQ(settings->data->theme, "neon");
    scrollDown(2000);
    EXPECT_TRUE(shows("WINDOW SWITCHER"));
    EXPECT_TRUE(shows("WINDOW TILING"));
}

// Each symbol the window names has a drawing, and no two names share one.
TEST_F(SettingsWindowTest, EveryRowDrawsASymbolOfItsOwn) {
    open();
    // Keyed by stroke, fill and label; try_emplace keeps the first name per key, so a second name
    // drawing the same picture fails, while one name seen on both scroll passes does not.
    std::map<std::string, std::string> drawnAs;  // the name that drew each drawing
    for (const bool scrolled : {false, true}) {
        if (scrolled) scrollDown(2000);
        for (const DrawOp& op : list().ops) {
            if (op.kind != DrawOp::Kind::image || op.imageKind != ImageKind::symbol) continue;
            const auto d = symbols::drawing(op.imageName);
            ASSERT_TRUE(d) << op.imageName;
            const std::string key = std::string(d->stroke) + "|" + std::string(d->fill) + "|" + d->label;
            EXPECT_EQ(drawnAs.try_emplace(key, op.imageName).first->second, op.imageName) << "draws alike";
        }
    }
    // Counts distinct drawings over the top and bottom scroll positions together.
    EXPECT_GE(drawnAs.size(), 15u);
}

TEST_F(SettingsWindowTest, SwitchesReadAndWriteTheirSettingAndDimmedRowsTakeNoClicks) {
    open();
    // Aero shows off; on stores frosted and off stores longhorn, never aero.
    settings->setTheme(BarTheme::aero);
    EXPECT_FALSE(isOn("Frosted glass"));
    clickSwitch("Frosted glass");
    EXPECT_EQ(settings->data->theme, "frosted");
    clickSwitch("Frosted glass");
    EXPECT_EQ(settings->data->theme, "longhorn");

    // An unknown bar size shows Medium and stays stored as it is.
    auto data = *settings->data;
    data.barSize = "huge";
    settings->data = data;
    // The selected segment is the one with a card behind its label.
    const DisplayList& shown = list();
    const DrawOp* medium = shown.findText("Medium");
    ASSERT_TRUE(medium);
    bool mediumSelected = false;
    for (const DrawOp& op : shown.ops) {
        // A filled rounded rectangle 18 points high containing the centre of the Medium label
        // marks Medium as the selected segment.
        if (op.kind == DrawOp::Kind::shape && op.shape.kind == ShapeKind::roundedRectangle && op.fill &&
            op.frame.contains({medium->frame.midX(), medium->frame.midY()}) && op.frame.height() == 18)
            mediumSelected = true;
    }
    EXPECT_TRUE(mediumSelected);
    EXPECT_EQ(settings->data->barSize, "huge");
    EXPECT_TRUE(shows("Scroll down switches to desktop on the Right"));

    // Brings the chip rows into view.
    scrollDown(300);
    clickSwitch("Show chip titles");
    EXPECT_FALSE(settings->data->showChipTitles);
    // While chip titles are off the window-names row is drawn at 0.55 opacity, and its switch
    // ignores clicks.
    EXPECT_DOUBLE_EQ(switchOf("Show window names")->opacity, 0.55);
    clickSwitch("Show window names");
    EXPECT_TRUE(settings->data->showWindowNamesInChips);  // the click did nothing
    clickSwitch("Show chip titles");
    // Turning chip titles back on restores full opacity, after which the same click does change
    // the setting.
    EXPECT_DOUBLE_EQ(switchOf("Show window names")->opacity, 1.0);
    clickSwitch("Show window names");
    EXPECT_FALSE(settings->data->showWindowNamesInChips);
}

TEST_F(SettingsWindowTest, TheFooterChecksWhileItMayAndQuitsGivingTheDockBackOnlyWithoutRunAtLogin) {
    open();
    scrollDown(3000);
    // A failed ASSERT inside the lambda returns from the lambda only.
    auto click = [&](const std::string& text) {
        const DrawOp* t = list().findText(text);
        ASSERT_TRUE(t) << text;
        controller->panel->contentView()->mouseDown({t->frame.midX(), t->frame.midY()});
        controller->panel->contentView()->mouseUp({t->frame.midX(), t->frame.midY()});
        rt.runUntilIdle();
    };
    click("check for updates");
    // With canCheck false the click reaches no check; once it is true the same click runs the
    // callback once.
    EXPECT_EQ(checks, 0);
    canCheck = true;
    click("check for updates");
    EXPECT_EQ(checks, 1);

    settings->setHideDock(true);
    rt.runUntilIdle();
    // Counted before quitting, so only the killall the quit adds is measured.
    const size_t restartsBefore = sim.callsNamed("/usr/bin/killall").size();
    click("quit quillVorn");
    ASSERT_TRUE(sim.appKit().hasTerminated());
    std::vector<std::string> order;
    // Keeps killall and terminate calls in log order; the last two show the killall is issued
    // before the application terminates.
    for (const SimCall& c : sim.callLog) {
        if (c.name == "/usr/bin/killall" || c.name == "NSApp.terminate") order.push_back(c.name);
    }
    EXPECT_EQ(sim.callsNamed("/usr/bin/killall").size(), restartsBefore + 1);
    EXPECT_EQ(order.back(), "NSApp.terminate");
    EXPECT_EQ(order[order.size() - 2], "/usr/bin/killall");
}

TEST_F(SettingsWindowTest, WithRunAtLoginTheQuitLeavesTheDockAlone) {
    open();
    settings->setHideDock(true);
    settings->setRunAtLogin(true);
    rt.runUntilIdle();
    ASSERT_TRUE(settings->data->runAtLogin);
    const size_t restartsBefore = sim.callsNamed("/usr/bin/killall").size();
    // Calls the content's quit directly instead of clicking the footer; with run at login on, no
    // killall is added and terminate happens once.
    content().quit();
    EXPECT_EQ(sim.callsNamed("/usr/bin/killall").size(), restartsBefore);
    EXPECT_EQ(sim.callsNamed("NSApp.terminate").size(), 1u);
}

}  // namespace
}  // namespace qv
