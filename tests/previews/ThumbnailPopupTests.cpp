/*
 * Tests the thumbnail popup panel, the cards drawn in it and the single and grouped contents that
 * load window pictures, on a simulated desktop. ThumbnailPopupTest builds and shows panels and
 * counts their handler calls; ThumbnailContentTest adds a started model with open documents and
 * builds content objects wired to it. Screen captures can be held and released to observe loading
 * states, and the runtime is drained or advanced before each check.
 */
#include <gtest/gtest.h>

#include "previews/ThumbnailCard.h"
#include "previews/ThumbnailPopupContent.h"
#include "previews/ThumbnailPopupPanel.h"
#include "previews/ThumbnailPopupShell.h"
#include "support/PreviewDesktop.h"

namespace qv::testing {
namespace {

class ThumbnailPopupTest : public PreviewDesktop {
  protected:
    // Incremented by the dismiss, mouse-entered and mouse-exited handlers given to every panel.
    int dismissals = 0, entered = 0, exited = 0;

    // Anchors the panel at the frame's horizontal center, shows it without activating the
    // application and drains the runtime so its layout and tracking are in place before the test
    // acts.
    std::shared_ptr<ThumbnailPopupPanel> popup(Rect frame, std::shared_ptr<View> root) {
        auto panel = ThumbnailPopupPanel::make(
            sim.platform().windowing, rt, frame, frame.midX(), std::move(root),
            {[this] { ++dismissals; }, [this] { ++entered; }, [this] { ++exited; }});
        panel->orderFrontRegardless();
        rt.runUntilIdle();
        return panel;
    }
    std::shared_ptr<ThumbnailPopupPanel> popup(Rect frame = {500, 44, 358, 336}) {
        return popup(frame, std::make_shared<ClosureView>([] { return Fill(Color::white()); }));
    }
    ThumbnailContentEnvironment environment() { return {service, nullptr, ColorScheme::light, 1}; }
    // Symbols named `name` drawn in a display list.
    static size_t countSymbols(const DisplayList& list, const std::string& name) {
        size_t n = 0;
        for (const DrawOp& op : list.ops) n += op.imageName == name;
        return n;
    }
};

TEST_F(ThumbnailPopupTest, ThePanelFloatsNeverTakesTheKeysAndCallsItsDismissHandlerOnce) {
    auto panel = popup();
    // Exact values are checked so any change to how the panel floats or tracks the mouse fails
    // here.
    EXPECT_EQ(panel->level(), 101);
    EXPECT_EQ(panel->styleMask(), stylemask::kNonactivatingPanel);
    EXPECT_EQ(panel->collectionBehavior(), 72u);
    ASSERT_TRUE(panel->trackingArea);
    EXPECT_EQ(panel->trackingArea->options, 0x287u);
    // The panel is nonactivating, so asking it to become key must leave the key window unchanged.
    panel->makeKeyWindow();
    EXPECT_NE(windowing.keyWindow(), panel);
    EXPECT_TRUE(panel->contentView()->acceptsFirstMouse(Event{}));

    // Entering and leaving; moves inside tell nothing.
    sim.mouseMove({600, 200});
    // Both first points lie inside the frame 500 to 858 by 44 to 380, so only one enter is
    // reported; the third point leaves it.
    sim.mouseMove({620, 210});
    sim.mouseMove({600, 600});
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(exited, 1);
    EXPECT_EQ(windowing.cursor(), Cursor::arrow);

    // A second close must not call the dismiss handler again, and closing removes the panel's
    // event monitors.
    panel->close();
    panel->close();
    EXPECT_EQ(dismissals, 1);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(windowing.monitorCount(), 0u);
}

TEST_F(ThumbnailPopupTest, ARightClickInAnotherApplicationClosesThePanelButNotOneInOurOwn) {
    sim.openWindow(mail, "Other", desk, Rect{0, 0, 400, 300});
    // A nonactivating panel of this process; a right-click on it must keep the popup open.
    auto own = Panel::make<Panel>(sim.platform().windowing, rt, Rect{900, 0, 200, 36},
                                  stylemask::kNonactivatingPanel);
    own->orderFrontRegardless();
    auto panel = popup();
    sim.rightClick({1000, 10});  // our own window
    EXPECT_TRUE(panel->isVisible());
    sim.rightClick({100, 800});  // the other application's window (top-left space y 100)
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(dismissals, 1);
}

TEST_F(ThumbnailPopupTest, ResizingKeepsTheBottomEdgeAndStaysEightPointsInsideTheScreen) {
    auto panel = popup({500, 44, 1046, 336});
    // A 702-wide panel centered on 1400 would end at 1751, past 1440 minus the 8-point margin, so
    // it shifts left to 730; y and height stay, and anchorX follows the new left edge.
    panel->updateWidthAndCenter(702, 1400);
    rt.advance(ThumbnailPopupPanel::kMoveDuration);
    EXPECT_EQ(panel->frame(), (Rect{1440 - 702 - 8, 44, 702, 336}));
    EXPECT_EQ(panel->anchorX, 1440 - 702 - 8);
    EXPECT_EQ(panel->animations().back().animation, Animation::easeInOut(0.15));
    // Width is cut to 1440 minus two margins, 1424, and placed at x 8.
    panel->updateWidthAndCenter(5000, 20);  // wider than the screen: cut, the left margin wins
    rt.advance(ThumbnailPopupPanel::kMoveDuration);
    EXPECT_EQ(panel->frame(), (Rect{8, 44, 1424, 336}));

    // Off every screen nothing bounds it.
    auto lost = popup({3000, 44, 358, 336});
    // Centered on 3000 with no screen to clamp to: x is 3000 minus half of 702.
    lost->updateWidthAndCenter(702, 3000);
    rt.advance(ThumbnailPopupPanel::kMoveDuration);
    EXPECT_EQ(lost->frame(), (Rect{3000 - 351, 44, 702, 336}));
}

TEST_F(ThumbnailPopupTest, PicturesWinOverTheSpinnerAndKeepTheirAspectInTheBox) {
    auto wide = std::make_shared<const Image>(Image::filled(1000, 200, 0xFF0000FF));
    // Any image gives a picture even with the flag set; without one the flag chooses spinner over
    // placeholder.
    EXPECT_EQ((ThumbnailImage{wide, true}.look()), ThumbnailImage::Look::picture);
    EXPECT_EQ((ThumbnailImage{nullptr, true}.look()), ThumbnailImage::Look::spinner);
    EXPECT_EQ((ThumbnailImage{nullptr, false}.look()), ThumbnailImage::Look::placeholder);
    auto host = std::make_shared<HostingView>(rt, std::make_shared<ClosureView>([wide] {
                                                  return ThumbnailImage{wide, true}.body();
                                              }));
    // The 5:1 image fits the 310 width, so it is 62 high and centered vertically: (228 minus 62)
    // over 2 is 83.
    host->setFrameSize({310, 228});
    host->layoutNow();
    bool found = false;
    for (const DrawOp& op : host->displayList().ops) {
        if (op.bitmap != wide) continue;
        found = true;
        EXPECT_EQ(op.frame, (Rect{0, 83, 310, 62}));
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(thumbnailPopupHeight(BarSize::medium), 336);
    EXPECT_EQ(thumbnailPopupHeight(BarSize::xxl), 348);
    // With no windows the width stays at one card's 310; the second argument caps the width, as
    // 784 shows.
    EXPECT_EQ(groupedThumbnailPopupWidth(3, 5000), 1046);
    EXPECT_EQ(groupedThumbnailPopupWidth(0, 5000), 310);
    EXPECT_EQ(groupedThumbnailPopupWidth(3, 784), 784);
}

TEST_F(ThumbnailPopupTest, ControlsShowOnlyOnTheHoveredCardAndOnlyForTheCallbacksGiven) {
    int minimized = 0, closed = 0, taps = 0;
    ThumbnailCard card{.title = "Doc", .onTap = [&] { ++taps; }, .onClose = [&] { ++closed; }};
    // Without hover no controls show; with hover only the callbacks set get a control, and
    // minimize comes before close.
    EXPECT_TRUE(card.controls(false).empty());
    ASSERT_EQ(card.controls(true).size(), 1u);
    EXPECT_EQ(card.controls(true)[0].symbolName, "xmark");
    card.onMinimize = [&] { ++minimized; };
    ASSERT_EQ(card.controls(true).size(), 2u);
    EXPECT_EQ(card.controls(true)[0].symbolName, "minus");

    // The divider stands only between "Move to" and Minimize or Close.
    auto titles = [](const Menu& m) {
        std::vector<std::string> t;
        for (const MenuItem& i : m.items) t.push_back(i.isSeparator ? "-" : i.title);
        return t;
    };
    // With no move targets the menu has no "Move to" and no divider.
    EXPECT_EQ(titles(card.contextMenu()), (std::vector<std::string>{"Minimize", "Close Window"}));
    // One display group with one desktop plus a move handler adds "Move to" and a divider before
    // the window actions.
    card.moveToGroups = std::make_shared<const std::vector<MoveToDisplayGroup>>(
        std::vector<MoveToDisplayGroup>{{"uuid", "Display 1", 1, {{7, "Desktop 2"}}}});
    card.onMoveToSpace = [](uint64_t) {};
    EXPECT_EQ(titles(card.contextMenu()),
              (std::vector<std::string>{"Move to", "-", "Minimize", "Close Window"}));
    card.onMinimize = nullptr;
    card.onClose = nullptr;
    // With neither minimize nor close the divider is dropped, not left trailing.
    EXPECT_EQ(titles(card.contextMenu()), (std::vector<std::string>{"Move to"}));

    // Hovering the card shows the controls; the symbol shows only over its own control.
    card.onMinimize = [&] { ++minimized; };
    card.onClose = [&] { ++closed; };
    // The card is copied into the closure after its callbacks were restored, so the drawn card has
    // all three.
    auto panel = popup({100, 100, 330, 273}, std::make_shared<ClosureView>([card] { return card.body(); }));
    const DisplayList& list = panel->contentView()->displayList();
    sim.mouseMove({200, 150});
    rt.runUntilIdle();
    // The pointer is on the card but on no control, so controls show without their symbols.
    EXPECT_EQ(countSymbols(list, "xmark"), 0u);
    Rect closeButton;
    for (const HitRegion& r : list.regions) {
        // Controls are the regions of button width; the loop keeps the last one, which is close.
        if (r.frame.width() == WindowControlButton::kSide) closeButton = r.frame;  // the last: close
    }
    ASSERT_FALSE(closeButton.isEmpty());
    // The region is in the panel's coordinates; the simulator needs screen coordinates.
    const Point onClose = panel->convertToScreen({closeButton.midX(), closeButton.midY()});
    sim.mouseMove(onClose);
    rt.runUntilIdle();
    EXPECT_EQ(countSymbols(list, "xmark"), 1u);
    EXPECT_EQ(countSymbols(list, "minus"), 0u);
    sim.click(onClose);
    rt.runUntilIdle();
    EXPECT_EQ(closed, 1);
    // A click on close runs only the close handler, not the card's tap.
    EXPECT_EQ(taps, 0);
}

class ThumbnailContentTest : public ThumbnailPopupTest {
  protected:
    void SetUp() override {
        openDocs(1);
        startModel();
        rt.runUntilIdle();
    }
    // Content for one chip, not yet shown; showing it in a panel starts its load.
    std::shared_ptr<SingleThumbnailContent> single(ChipData chip) {
        auto content = std::make_shared<SingleThumbnailContent>();
        content->chip = std::move(chip);
        content->environment = environment();
        return content;
    }
    std::shared_ptr<GroupedThumbnailContent> grouped(std::vector<uint32_t> ids) {
        auto content = std::make_shared<GroupedThumbnailContent>();
        content->group.id = "group-com.example.editor";
        content->group.appName = "Editor";
        content->group.windowIDs = std::move(ids);
        content->spaceID = desk;
        content->viewModel = model;
        content->maxAvailableWidth = 1424;
        content->environment = environment();
        // Width changes and emptying are recorded for the checks below.
        content->onWidthChange = [this](double w) { widths.push_back(w); };
        content->onEmpty = [this] { ++empties; };
        return content;
    }
    std::vector<double> widths;
    int empties = 0;

    // The model drops the chips of windows that closed.
    void dropChips(std::set<uint32_t> ids) {
        auto chips = *model->chipsBySpace;
        erase_if(chips[desk], [&](const ChipData& c) { return ids.count(c.id) > 0; });
        model->chipsBySpace = chips;
        rt.runUntilIdle();
    }
};

TEST_F(ThumbnailContentTest, TheSingleContentLoadsOnceAndNeverCapturesAMinimisedWindow) {
    auto content = single(model->chipsBySpace->at(desk)[0]);
    // Held captures keep the content loading, and while loading the no-picture symbol is not
    // drawn.
    sim.screenCapture().setCaptureFault(CaptureFault::hold);
    auto panel = popup({100, 44, 358, 336}, content);
    EXPECT_TRUE(content->isLoading);
    EXPECT_EQ(countSymbols(panel->contentView()->displayList(), "rectangle.on.rectangle.slash"), 0u);
    sim.screenCapture().releaseHeldCaptures();
    rt.runUntilIdle();
    EXPECT_FALSE(content->isLoading);
    ASSERT_TRUE(content->thumbnail);
    // The content already has its picture, so appearing again asks for no second capture.
    content->appear();  // on screen again: no second load
    rt.runUntilIdle();
    EXPECT_EQ(sim.screenCapture().captures().size(), 1u);

    // A minimised window: the cached picture, no capture, no minimise control.
    auto minimised = single(content->chip);
    // A minimised window takes the cached picture and is never captured.
    minimised->chip.isMinimized = true;
    popup({100, 44, 358, 336}, minimised);
    EXPECT_EQ(minimised->thumbnail, content->thumbnail);
    EXPECT_FALSE(minimised->isLoading);
    EXPECT_EQ(sim.screenCapture().captures().size(), 1u);

    // A result that arrives after its content is gone goes nowhere.
    rt.advance(31);
    auto gone = single(content->chip);
    std::weak_ptr<SingleThumbnailContent> weak = gone;
    // The panel holds the only strong reference, so after close and reset the content is freed and
    // a late result has nothing to update.
    auto p = popup({100, 44, 358, 336}, std::exchange(gone, nullptr));
    p->close();
    p.reset();
    rt.runUntilIdle();
    EXPECT_TRUE(weak.expired());
}

TEST_F(ThumbnailContentTest, TheGroupFollowsItsWindowsAndNeverReplacesAPicture) {
    // The group's order, not the bar's; a window not on the desktop is left out.
    auto content = grouped({docs[2], 999, docs[0], docs[1]});
    std::vector<uint32_t> shown;
    for (const ChipData& c : content->windows()) shown.push_back(c.id);
    EXPECT_EQ(shown, (std::vector<uint32_t>{docs[2], docs[0], docs[1]}));

    // Prefetching docs[0] caches its picture, so it shows at once while the other two wait on held
    // captures.
    service->prefetch({docs[0]});
    rt.runUntilIdle();
    auto cached = service->cachedThumbnail(docs[0]);
    sim.screenCapture().setCaptureFault(CaptureFault::hold);
    auto panel = popup({100, 44, 1046, 336}, content);
    EXPECT_EQ(content->thumbnails.at(docs[0]), cached);
    EXPECT_EQ(content->loadingIDs, (std::set<uint32_t>{docs[1], docs[2]}));

    // A window closes while the others still load: narrower, and nothing is asked twice.
    const size_t asked = sim.screenCapture().captures().size();
    // Losing a window reports the narrower width once and starts no new capture for the rest.
    dropChips({docs[2]});
    EXPECT_EQ(widths, (std::vector<double>{702}));
    EXPECT_EQ(sim.screenCapture().captures().size(), asked);
    sim.screenCapture().releaseHeldCaptures();
    rt.runUntilIdle();
    EXPECT_TRUE(content->loadingIDs.empty());
    // Released captures do not replace the picture already shown for docs[0].
    EXPECT_EQ(content->thumbnails.at(docs[0]), cached);

    dropChips({docs[0], docs[1]});
    // Once no windows remain, the empty handler runs exactly once.
    EXPECT_EQ(empties, 1);
}

}  // namespace
}  // namespace qv::testing
