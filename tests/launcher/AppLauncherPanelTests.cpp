/*
 * Drives the app launcher panel in a simulated desktop. The fixture installs simulated
 * applications, opens the panel over a bar frame, and reads what the panel shows back from its
 * hosting view's display list. Keys, clicks and drags go through the simulator, and each reader
 * first lets the queues run, so the display list reflects every queued update. The dismissal
 * callback counts each request, then closes and drops the panel, so a test can check both the
 * count and whether panel is null. Pins live in a PinStore over the fixture's own settings, which
 * lets tests read the stored order directly.
 */
#include <gtest/gtest.h>

#include "launcher/AppLauncherPanel.h"
#include "launcher/AppLauncherPanelContent.h"
#include "sim/SimApplications.h"
#include "sim/SimWindowing.h"
#include "support/SimDesktops.h"

namespace qv {
namespace {

// The launcher over a bar along the bottom of one display, opened as the bar's owner opens it.
class LauncherPanelTest : public testing::OneDesktop<> {
  protected:
    // Declared before pins, which is built from it: members initialise in declaration order, so
    // settings exists by the time pins needs it.
    std::shared_ptr<UserSettings> settings = UserSettings::create(sim.platform());
    PinStore pins{*settings};
    // Created on the first open and kept for later ones, so the launcher's search query carries
    // from one panel to the next. The keys test checks that it is back to empty after a dismissal.
    std::shared_ptr<AppLauncher> launcher;
    std::shared_ptr<AppLauncherPanel> panel;
    // Counts calls of the dismissal callback. A test expects one step per dismissal even where
    // more than one source asks for it.
    int dismissals = 0;
    // The frame passed to originAbove to place the panel. The keys test expects the resulting
    // frame to be {5, 44, 300, 400}.
    const Rect barFrame{0, 0, 1440, 36};

    // The windows listed are titles the simulated application opens when launched. The Return test
    // looks for "untitled" after opening Code Editor.
    void install(const std::string& name, const std::string& id, std::vector<std::string> windows = {}) {
        SimInstalledApp app;
        app.name = name;
        app.bundleID = id;
        app.windowsOnLaunch = std::move(windows);
        sim.applications().install(std::move(app));
    }
    // With settle false, queued work has not run yet, so the first scan of applications is still
    // going and the panel shows its loading text.
    void open(bool settle = true) {
        if (!launcher) launcher = AppLauncher::create(sim.platform());
        // The panel starts with an empty frame and is sized and placed by the next two calls. The
        // callback checks panel before closing it, so a request that arrives after the panel was
        // dropped still counts without dereferencing null.
        panel = AppLauncherPanel::create(sim.platform(), Rect{}, launcher, pins, [this] {
            ++dismissals;
            if (panel) panel->close();
            panel = nullptr;
        });
        panel->setContentSize(AppLauncherPanel::kContentSize);
        panel->setFrameOrigin(AppLauncherPanel::originAbove(barFrame));
        panel->makeKeyAndOrderFront();
        if (settle) rt.runUntilIdle();
    }
    // Every reader below looks at this view's display list, so it only reflects what has been laid
    // out and drawn.
    HostingView& host() { return *panel->contentView(); }
    // Returns the texts in display-list order. In these tests that order is the title first, then
    // the rows, then the search field.
    std::vector<std::string> texts() {
        rt.runUntilIdle();
        std::vector<std::string> out;
        for (const DrawOp* op : host().displayList().texts()) out.push_back(op->joinedText());
        return out;
    }
    // Occurrence counts from 1 and is decremented only on a match, so 2 skips the first match and
    // returns the second. The text's frame middle is converted to screen coordinates for the
    // simulator's mouse events. With no match, the test is marked failed and a default point comes
    // back.
    Point onScreen(const std::string& text, int occurrence = 1) {
        rt.runUntilIdle();
        for (const DrawOp* op : host().displayList().texts()) {
            if (op->joinedText() == text && --occurrence == 0)
                return panel->convertToScreen(Point{op->frame.midX(), op->frame.midY()});
        }
        ADD_FAILURE() << "no text " << text;
        return {};
    }
    // Each character is sent as a key down with key code 0, carrying the character itself as its
    // text.
    void type(const std::string& text) {
        for (char c : text) sim.keyDown(0, std::string(1, c));
        rt.runUntilIdle();
    }
    // The selected row is found by its highlight: a filled rounded rectangle 34 points tall.
    std::optional<std::string> selectedName() {
        rt.runUntilIdle();
        for (const DrawOp& op : host().displayList().ops) {
            // The highlight is drawn right before the selected row's content.
            if (op.kind == DrawOp::Kind::shape && op.fill && op.shape.kind == ShapeKind::roundedRectangle &&
                op.frame.height() == 34) {
                // Takes the first text, in display order, whose vertical middle lies strictly
                // between the highlight's top and bottom edges.
                for (const DrawOp* t : host().displayList().texts()) {
                    if (t->frame.midY() > op.frame.minY() && t->frame.midY() < op.frame.maxY())
                        return t->joinedText();
                }
            }
        }
        // No highlight drawn means no selection.
        return std::nullopt;
    }
};

TEST_F(LauncherPanelTest, ALongQueryStaysInItsFieldAndTheMessageWithinTheMargins) {
    open();
    rt.advance(0.1);
    // Forty-two letters match nothing, so the panel shows its no-match message, which quotes the
    // whole query.
    type(std::string(42, 'z'));
    const auto texts = host().displayList().texts();  // the title, the message, the query
    const double width = AppLauncherPanel::kContentSize.width;
    // The query text is clipped to its field, and the clip must end more than 24 points short of
    // the content width, leaving room for the clear button.
    EXPECT_LT(texts.back()->clips.back().rect.maxX(), width - 24);  // the field, before the clear button
    // The long message wraps onto more than one line instead of running past the panel's edge.
    EXPECT_GT(texts[1]->lines.size(), 1u);
    // Both edges of the message must stay within 16 points of the content's sides.
    EXPECT_GE(texts[1]->frame.minX(), 16);
    EXPECT_LE(texts[1]->frame.maxX(), width - 16);
}

TEST_F(LauncherPanelTest, ThePanelTakesTheKeysWithoutActivatingAndIsDismissedOnce) {
    install("Compass", "com.example.compass");
    int32_t other = sim.launchApp(std::string("com.example.other"), "Other");
    // A window of another application. The later click that must dismiss the panel lands inside
    // it.
    uint32_t otherWindow = sim.openWindow(other, "Elsewhere", space, Rect{600, 100, 400, 300});
    open(false);  // before the first scan has ended
    // Laying out at once, without running the queues, captures the loading state before the scan
    // completes.
    host().layoutNow();
    EXPECT_TRUE(host().displayList().findText("Loading applications..."));
    EXPECT_EQ(panel->styleMask(), 32896u);
    EXPECT_EQ(panel->level(), 3);
    EXPECT_EQ(panel->collectionBehavior(), 72u);
    // Key without being main, while the simulated application stays inactive.
    EXPECT_FALSE(panel->canBecomeMain());
    EXPECT_EQ(panel->frame(), (Rect{5, 44, 300, 400}));
    EXPECT_TRUE(panel->isKeyWindow());
    EXPECT_FALSE(sim.windowing().isActive());
    rt.advance(0.1);  // the search field takes the focus
    auto shown = texts();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Compass"), shown.end());

    // Up, Down and Return are the panel's, with or without a callback; the rest reach the content.
    panel->onArrowDown = panel->onReturn = nullptr;
    // With both callbacks cleared, Down and Return are still consumed by the panel, so no
    // application is opened.
    sim.keyDown(keycodes::kDownArrow);
    sim.keyDown(keycodes::kReturn);
    EXPECT_EQ(sim.callsNamed("NSWorkspace.openApplication").size(), 0u);
    type("cx");
    sim.keyDown(keycodes::kLeftArrow);
    sim.keyDown(keycodes::kDelete);
    rt.runUntilIdle();
    // Left and Delete reached the field: of "cx", only "c" remains in the launcher's query.
    EXPECT_EQ(*launcher->searchQuery, "c");
    shown = texts();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Compass"), shown.end());
    type("q");
    shown = texts();
    // Adding "q" leaves no match, and the message quotes the full query "cq".
    EXPECT_NE(std::find(shown.begin(), shown.end(), "No apps matching \"cq\""), shown.end());
    EXPECT_EQ(sim.windowing().cursor(), Cursor::arrow);

    // A click inside keeps it; a click in another application's window dismisses it once, though
    // both the monitor and the loss of key status ask.
    sim.click(onScreen("Applications"));
    // A click on the panel's own title does not dismiss it.
    EXPECT_EQ(dismissals, 0);
    sim.click(Point{800, 900 - 250});
    // The outside click makes two requests, but the count rises by exactly one.
    EXPECT_EQ(dismissals, 1);
    // The callback dropped the panel, and the other application is now frontmost.
    EXPECT_FALSE(panel);
    EXPECT_EQ(sim.frontmostPID(), other);
    EXPECT_EQ(*launcher->searchQuery, "") << "the next opening starts unfiltered";
    (void)otherWindow;

    // Escape reaches the content, which asks for dismissal.
    open();
    rt.advance(0.1);
    // Escape is not among the keys the panel keeps, so it reaches the content, which asks for
    // dismissal.
    sim.keyDown(keycodes::kEscape);
    rt.runUntilIdle();
    // Second dismissal of this test: the first came from the outside click.
    EXPECT_EQ(dismissals, 2);
}

TEST_F(LauncherPanelTest, TypingRanksTheListAndReturnOpensTheSelectedApplication) {
    // Four candidates are installed: three contain "code" in different positions, and Notes does
    // not.
    for (auto [name, id] :
         std::vector<std::pair<const char*, const char*>>{{"Zcode", "com.example.zcode"},
                                                          {"Vivid Studio Code", "com.example.vivid"},
                                                          {"Code", "com.example.code"},
                                                          {"Notes", "com.example.notes"}}) {
        install(name, id);
    }
    // Launching Code Editor opens an "untitled" window, which proves the launch really ran.
    install("Code Editor", "com.example.editor", {"untitled"});
    open();
    rt.advance(0.1);
    type("code");
    auto shown = texts();

    // Skips the title and takes the next four texts, the result rows.
    std::vector<std::string> rows(shown.begin() + 1, shown.begin() + 5);
    // The exact name comes first and the name with "code" inside a word comes last. Notes is
    // filtered out.
    EXPECT_EQ(rows, (std::vector<std::string>{"Code", "Code Editor", "Vivid Studio Code", "Zcode"}));
    EXPECT_EQ(selectedName(), "Code") << "a changed list selects its first app";
    sim.keyDown(keycodes::kDownArrow);
    EXPECT_EQ(selectedName(), "Code Editor");
    sim.keyDown(keycodes::kReturn);
    // Return dismisses at once, before the queues run; the open request is checked after they do.
    EXPECT_EQ(dismissals, 1);
    rt.runUntilIdle();
    auto opened = sim.callsNamed("NSWorkspace.openApplication");
    ASSERT_EQ(opened.size(), 1u);
    // The application is opened by its path, "/Applications/<name>.app".
    EXPECT_EQ(opened[0].args, Value::string("/Applications/Code Editor.app"));
    bool launched = false;
    for (const auto& [id, window] : sim.windows()) launched = launched || window.title == "untitled";
    EXPECT_TRUE(launched);

    // With nothing selected, Return opens the first result; with no result, nothing.
    open();
    rt.advance(0.1);
    type("zc");
    panel->onArrowUp();  // moves the selection off and back: still the only row
    sim.keyDown(keycodes::kReturn);
    rt.runUntilIdle();
    // "zc" leaves only Zcode, so Return opens it even after the selection was moved off and back.
    EXPECT_EQ(sim.callsNamed("NSWorkspace.openApplication").back().args,
              Value::string("/Applications/Zcode.app"));
    open();
    rt.advance(0.1);
    type("qq");
    sim.keyDown(keycodes::kReturn);
    // Still two: the "zc" panel's Return was the second dismissal. With no result, Return asks for
    // none, so the panel stays open.
    EXPECT_EQ(dismissals, 2);
    EXPECT_TRUE(panel);
}

TEST_F(LauncherPanelTest, TheRowMenuPinsToTheListAndTheBar) {
    install("Compass", "com.example.compass");
    install("Ledger", "com.example.ledger");
    SimInstalledApp plain;
    plain.name = "Plain";
    sim.applications().install(plain);  // no identifier: it cannot go on the bar
    open();
    rt.advance(0.1);

    // A right click both opens the row menu and selects the row it was on.
    sim.rightClick(onScreen("Ledger"));
    rt.runUntilIdle();
    ASSERT_TRUE(sim.windowing().openMenu());
    EXPECT_EQ(sim.windowing().openMenu()->menu.titles(), (std::vector<std::string>{"Open", "-", "Pin to"}));
    EXPECT_EQ(selectedName(), "Ledger");
    // Picks "App menu" from the "Pin to" submenu.
    ASSERT_TRUE(sim.pickMenuItem({"Pin to", "App menu"}));
    // Pinning adds a Pinned section above the full list, so Ledger now appears twice.
    EXPECT_EQ(texts(), (std::vector<std::string>{"Applications", "Pinned", "Ledger", "Compass", "Ledger",
                                                 "Plain", "Search applications..."}));
    // Occurrence 1 is the copy in the Pinned section, whose menu offers Unpin in place of Pin to.
    sim.rightClick(onScreen("Ledger", 1));
    EXPECT_EQ(sim.windowing().openMenu()->menu.titles(), (std::vector<std::string>{"Open", "-", "Unpin"}));
    sim.windowing().dismissMenu();

    sim.rightClick(onScreen("Plain"));
    const MenuItem* bar = sim.windowing().openMenu()->menu.find({"Pin to", "Bar"});
    ASSERT_TRUE(bar);
    // Plain has no bundle identifier, so the Bar item exists but is disabled.
    EXPECT_FALSE(bar->enabled);
    sim.windowing().dismissMenu();
    sim.rightClick(onScreen("Compass"));
    ASSERT_TRUE(sim.pickMenuItem({"Pin to", "Bar"}));
    // Picking Bar writes to the shared PinStore at once.
    EXPECT_TRUE(pins.isPinned("com.example.compass", PinDestination::bar()));
    sim.rightClick(onScreen("Compass"));
    // Reopened, the menu shows Bar checked for the app now pinned there.
    EXPECT_EQ(sim.windowing().openMenu()->menu.find({"Pin to", "Bar"})->state, MenuItemState::on);
    sim.windowing().dismissMenu();

    // While searching the Pinned section goes; spaces alone are no search.
    type("  ");
    // Two spaces alone are no search, so the Pinned section is still shown.
    auto shown = texts();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Pinned"), shown.end());
    type("l");
    shown = texts();
    // With a real query, the Pinned section is hidden entirely.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Pinned"), 0);
    sim.click(onScreen("Ledger"));  // a click launches
    // First dismissal of this test: launching from a click closes the panel.
    EXPECT_EQ(dismissals, 1);
}

// Three installed applications are pinned to the app menu in the order Alpha, Bravo, Charlie. A
// fourth pin names an identifier that is not installed, so it is stored but not shown.
class PinDragTest : public LauncherPanelTest {
  protected:
    void SetUp() override {
        for (const char* name : {"Alpha", "Bravo", "Charlie"}) {
            install(name, std::string("com.example.") + name);
            pins.setPin(std::string("com.example.") + name, PinDestination::appMenu(), true);
        }
        pins.setPin("com.example.hidden", PinDestination::appMenu(), true);  // not installed: not shown
        open();
        rt.advance(0.1);
    }
    // Skips the title and the "Pinned" header, then takes the three pinned rows.
    std::vector<std::string> pinnedRows() {
        auto shown = texts();
        return {shown.begin() + 2, shown.begin() + 5};
    }
    // Returns the last recorded animation whose target ends in "#move", or null if there is none.
    const AnimationRecord* lastMove() {
        const AnimationRecord* found = nullptr;
        for (const AnimationRecord& a : host().animations()) {
            if (a.target.ends_with("#move")) found = &a;
        }
        return found;
    }
    // Presses at from, then drags in four equal steps; the fourth lands exactly on to. The queues
    // run after each step so the panel reacts to every position.
    void dragFrom(Point from, Point to) {
        sim.mouseDown(from);
        for (int i = 1; i <= 4; ++i) {
            sim.mouseDrag(Point{from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4});
            rt.runUntilIdle();
        }
    }
};

TEST_F(PinDragTest, DroppingAPinInsideTheListStoresTheNewOrder) {
    const Point alpha = onScreen("Alpha"), charlie = onScreen("Charlie");
    dragFrom(alpha, Point{charlie.x, charlie.y - 10});  // below Charlie's middle
    // The order already changes while the drag is still under way.
    EXPECT_EQ(pinnedRows(), (std::vector<std::string>{"Bravo", "Charlie", "Alpha"}));
    ASSERT_TRUE(lastMove());
    // Rows slide into their new places with a 0.16 s ease-in-out move.
    EXPECT_EQ(lastMove()->animation, Animation::easeInOut(0.16));
    bool transparent = false;
    for (const DrawOp* op : host().displayList().texts()) {
        transparent = transparent || (op->joinedText() == "Alpha" && op->opacity == 0);
    }
    EXPECT_TRUE(transparent) << "the dragged row stands invisible under its drag image";
    EXPECT_EQ(pins.pinnedAppIDs(PinDestination::appMenu()).front(),
              "com.example.Alpha");  // nothing stored yet
    // Releasing inside the list is what stores the new order.
    sim.mouseUp(Point{charlie.x, charlie.y - 10});
    rt.runUntilIdle();
    // Dropped after the last pin shown: right after it, before the pin the list does not show.
    EXPECT_EQ(pins.pinnedAppIDs(PinDestination::appMenu()),
              (std::vector<std::string>{"com.example.Bravo", "com.example.Charlie", "com.example.Alpha",
                                        "com.example.hidden"}));
    // The shown order agrees with the stored one after the drop.
    EXPECT_EQ(pinnedRows(), (std::vector<std::string>{"Bravo", "Charlie", "Alpha"}));
    EXPECT_EQ(dismissals, 0) << "a drag is no click";
}

TEST_F(PinDragTest, APinReleasedOutsideTheListSlidesBackAndStoresNothing) {
    const Point alpha = onScreen("Alpha"), charlie = onScreen("Charlie");
    // The first drag already reordered the rows, so the release outside must undo a real change.
    dragFrom(alpha, Point{charlie.x, charlie.y - 10});
    // Snapshot of the stored pins, compared after the release outside.
    const auto before = pins.pinnedApps.get();
    sim.mouseDrag(Point{900, 500});
    sim.mouseUp(Point{900, 500});  // outside the panel
    rt.runUntilIdle();
    EXPECT_EQ(pins.pinnedApps.get(), before);
    // The rows return to their original order.
    EXPECT_EQ(pinnedRows(), (std::vector<std::string>{"Alpha", "Bravo", "Charlie"}));
    ASSERT_TRUE(lastMove());
    EXPECT_EQ(lastMove()->fromValue, "4");
    EXPECT_EQ(lastMove()->toValue, "2");
    // Every text, the dragged row included, is back to full opacity.
    for (const DrawOp* op : host().displayList().texts()) EXPECT_EQ(op->opacity, 1) << op->joinedText();
}

}  // namespace
}  // namespace qv
