/*
 * Tests the simulated screen capture, its pixel pool, the Dock's restart through killall, and
 * watching a folder through a file-system object source. The capture fixture has one application,
 * A, on a 1000×500 display, with one window on the desktop shown and one on a second desktop. Its
 * helpers content and shot turn the asynchronous callbacks into return values by running the
 * runtime until idle, so an empty result means the callback delivered nothing. The other tests
 * build their own ManualRuntime and SimDesktop and step time by hand, so timeouts and queued
 * handlers land only when asked.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "dispatch/ManualRuntime.h"
#include "sim/SimDesktop.h"
#include "sim/PixelPool.h"
#include "sim/SimDock.h"
#include "sim/SimFileSystem.h"
#include "sim/SimPreferences.h"
#include "sim/SimProcesses.h"
#include "sim/SimScreenCapture.h"
#include "support/SimDesktops.h"

namespace qv {
namespace {

class SimCaptureTest : public testing::OneAppDesktop<> {
  protected:
    // The base is given the bundle id, the name and the display frame; sim, rt, app, display and
    // open used below come from it.
    SimCaptureTest() : OneAppDesktop("com.example.a", "A", {0, 0, 1000, 500}) {}

    uint64_t other = sim.addSpace(display);
    uint32_t shown = open("shown", Rect{0, 0, 500, 500});
    // This window is opened on the second desktop, which is not shown, so on-screen listings leave
    // it out.
    uint32_t hidden = sim.openWindow(app, "hidden", other, Rect{0, 0, 500, 500});
    ScreenCapture& capture = sim.platform().screenCapture;

    std::optional<SCShareableContent> content(bool excludeDesktop, bool onScreenOnly) {
        std::optional<SCShareableContent> answer;
        bool answered = false;
        // The second callback argument is ignored. answered records whether the callback ran, and
        // it is checked to be false right after the call.
        capture.getShareableContent(excludeDesktop, onScreenOnly, [&](auto c, auto) {
            answer = std::move(c);
            answered = true;
        });
        EXPECT_FALSE(answered);  // never inside the call
        rt.runUntilIdle();
        EXPECT_TRUE(answered);
        return answer;
    }
    std::shared_ptr<const Image> shot(const SCContentFilter& filter, SCStreamConfiguration config) {
        std::shared_ptr<const Image> image;
        // If the capture is held or fails, image stays null, which the tests read as no picture.
        capture.captureImage(filter, config, [&](auto i, auto) { image = std::move(i); });
        rt.runUntilIdle();
        return image;
    }
};

TEST_F(SimCaptureTest, ContentListsWhatWasAskedForAndNothingWithoutPermission) {
    // Excluding the desktop and asking for on-screen windows only leaves just shown.
    auto onScreen = content(true, true);
    ASSERT_TRUE(onScreen);
    ASSERT_EQ(onScreen->displays.size(), 1u);
    EXPECT_EQ(onScreen->displays[0].width, 1000);
    ASSERT_EQ(onScreen->windows.size(), 1u);
    EXPECT_EQ(onScreen->windows[0].windowID, shown);
    // Both flags off: the window of the inactive desktop and the desktop picture's window too.
    EXPECT_EQ(content(false, false)->windows.size(), 3u);
    // Without screen-recording permission, the callback answers with no content at all.
    sim.setScreenRecordingGranted(false);
    EXPECT_FALSE(content(true, true));
}

TEST_F(SimCaptureTest, TheStripIsTheDesktopPictureWithoutTheWindowsLeftOutAtTheAskedSize) {
    // The display's wallpaper is a two-stop gradient, so a sampled pixel's value depends on where
    // it falls.
    sim.setWallpaper(display, {0x000000, 0xFFFFFF});
    auto c = content(true, true);
    SCStreamConfiguration config;
    // sourceRect picks the 50-point band from y 450 to 500, and width and height scale it to 4×1,
    // so each output pixel stands for a 250×50 block.
    config.sourceRect = Rect{0, 450, 1000, 50};
    config.width = 4;
    config.height = 1;
    // Every listed window is left out, so pixel 0 shows the wallpaper alone.
    auto image = shot(SCContentFilter::displayExcludingWindows(c->displays[0], c->windows), config);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 4);
    EXPECT_EQ(image->height, 1);
    // Pixel x 0 samples (125, 475): the gradient's stop (0.125 + 0.95) / 2.
    EXPECT_EQ(image->pixel(0, 0), 0x898989FFu);
    // The window not left out covers the left half.
    image = shot(SCContentFilter::displayExcludingWindows(c->displays[0], {}), config);
    // Pixel 0, at x 125, falls inside shown's span of x 0 to 500; pixel 3, at x 875, falls outside
    // it.
    EXPECT_EQ(image->pixel(0, 0), 0xF5F5F7FFu);
    EXPECT_NE(image->pixel(3, 0), 0xF5F5F7FFu);

    // hold keeps the capture pending, so shot returns null and one capture is counted as held.
    // fail answers with no image.
    sim.screenCapture().setCaptureFault(CaptureFault::hold);
    EXPECT_FALSE(shot(SCContentFilter::desktopIndependentWindow(c->windows[0]), config));
    EXPECT_EQ(sim.screenCapture().heldCaptureCount(), 1u);
    sim.screenCapture().setCaptureFault(CaptureFault::fail);
    EXPECT_FALSE(shot(SCContentFilter::displayExcludingWindows(c->displays[0], {}), config));
}

TEST_F(SimCaptureTest, APictureInTheMemoryOfAGoneOneIsDrawnWholeAndIsAPictureOfItsOwn) {
    // The two stops are equal, so every wallpaper pixel is the same and a stale pixel would be
    // easy to spot.
    sim.setWallpaper(display, {0x102030, 0x102030});
    auto c = content(true, true);
    SCStreamConfiguration config;
    config.width = 50;
    config.height = 50;
    auto strip = shot(SCContentFilter::displayExcludingWindows(c->displays[0], c->windows), config);
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->pixel(49, 49), 0x102030FFu);
    strip.reset();  // its memory is free for the next picture of its size
    // This picture is the same size as the freed strip, so it may reuse that memory. Its
    // bottom-right pixel must still be the window's, not wallpaper left over from the strip.
    auto window = shot(SCContentFilter::desktopIndependentWindow(c->windows[0]), config);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->pixel(49, 49), 0xF5F5F7FFu);
    auto again = shot(SCContentFilter::desktopIndependentWindow(c->windows[0]), config);
    // A second shot taken while window still holds the first is a separate image, yet it matches
    // pixel for pixel.
    EXPECT_NE(again, window);
    EXPECT_EQ(*again, *window);

    // Memory that holds the picture of the window as it was is drawn again once the window changes.
    window.reset();
    again.reset();
    sim.setWindowFrame(shown, Rect{0, 0, 500, 250});  // a title band twice as deep in the picture
    auto resized = shot(SCContentFilter::desktopIndependentWindow(content(true, true)->windows[0]), config);
    ASSERT_TRUE(resized);
    // Row 4 falls in the deeper title band and row 6 in the body below it.
    EXPECT_EQ(resized->pixel(49, 4), 0xE3E3E6FFu);
    EXPECT_EQ(resized->pixel(49, 6), 0xF5F5F7FFu);
    // A copy kept by value survives resized.reset(), so the next shot, drawn into recycled memory,
    // can be compared with it.
    const Image drawn = *resized;
    resized.reset();
    EXPECT_EQ(*shot(SCContentFilter::desktopIndependentWindow(content(true, true)->windows[0]), config), drawn);
}

TEST(PixelPoolTest, KeepsTheMemoryOfSizesMadeAgainAndLetsItGoWhenTheyStopComing) {
    PixelPool pool;
    auto made = [&](size_t count) {
        // take may hand back a buffer of any length, so made resizes it to count before returning
        // it.
        std::vector<uint32_t> pixels = pool.take(count).pixels;
        pixels.resize(count);
        return pixels;
    };
    pool.give(made(10));  // a size made once is no reuse
    EXPECT_EQ(pool.spareCount(10), 0u);

    // Three makes of size 20 count as being made again twice, so giving all three back keeps two
    // spares.
    std::vector<std::vector<uint32_t>> shown = {made(20), made(20), made(20)};
    for (auto& pixels : shown) pool.give(std::move(pixels));
    EXPECT_EQ(pool.spareCount(20), 2u);  // made again twice
    // Taking one spare returns it at the requested length and leaves one.
    EXPECT_EQ(pool.take(20).pixels.size(), 20u);
    EXPECT_EQ(pool.spareCount(20), 1u);

    // kRecentPictures makes of another size push size 20 out of the recent sizes, so its spare is
    // let go. The size-30 buffers are still held in shown, so no spare bytes remain.
    for (size_t i = 0; i < PixelPool::kRecentPictures; ++i) shown.push_back(made(30));
    EXPECT_EQ(pool.spareCount(20), 0u);
    EXPECT_EQ(pool.spareBytes(), 0u);
}

TEST(SimDockTest, KillingTheDockRelaunchesItWithItsSwitchAndPreferencesInEffect) {
    ManualRuntime rt;
    SimDesktop sim(rt);
    const int32_t dock = sim.launchApp(std::string(SimDock::kBundleID), SimDock::kProcessName);
    sim.addSpace(sim.addDisplay("Main", Rect{0, 0, 1000, 500}));
    // The Dock's own window is opened so that the count after the restart can tell the new
    // process's Dock window apart from the old one's.
    sim.openWindow(dock, "Dock", 0, Rect{0, 430, 1000, 70});
    Processes& processes = sim.platform().processes;

    // Autohide and the delay are set, but the Dock keeps showing until killall restarts it.
    sim.platform().dock.setAutoHideEnabled(true);
    sim.preferences().setValue(SimDock::kPreferencesDomain, "autohide-delay", Value::number(1000.0));
    EXPECT_TRUE(sim.dock().isShowing());  // until it restarts
    // killall runs with a 10-second timeout. Success exits with 0, ends the old process and starts
    // a new Dock with autohide and the 1000 delay in effect.
    ProcessResult r = processes.run(SimProcesses::kKillallPath, {"Dock"}, 10);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_FALSE(sim.dock().isShowing());
    EXPECT_EQ(sim.dock().look().autohideDelay, Value::number(1000.0));
    EXPECT_TRUE(sim.app(dock)->terminated);
    size_t dockWindows = 0;
    // This counts Dock windows owned by any process but the old one: the relaunched Dock opened
    // exactly one.
    for (const auto& [id, w] : sim.windows()) dockWindows += w.ownerPID != dock && w.title == "Dock";
    EXPECT_EQ(dockWindows, 1u);

    // exitNonZero makes killall exit with status 1.
    sim.processes().killallFault = SimToolFault::exitNonZero;
    EXPECT_EQ(processes.run(SimProcesses::kKillallPath, {"Dock"}, 10).exitStatus, 1);
    // hang runs until the timeout: the result is timedOut and the manual clock has moved to
    // exactly 10. Neither fault restarts the Dock, so restartCount stays at 1.
    sim.processes().killallFault = SimToolFault::hang;
    EXPECT_TRUE(processes.run(SimProcesses::kKillallPath, {"Dock"}, 10).timedOut);
    EXPECT_EQ(rt.now(), 10);
    EXPECT_EQ(sim.dock().restartCount(), 1);
}

TEST(SimFolderWatchTest, EventsReachResumedSourcesOfTheFolderUntilItIsDeletedOrTheSourceCancelled) {
    ManualRuntime rt;
    SimDesktop sim(rt);
    SimFileSystem& files = sim.fileSystem();
    const std::string folder = files.homeDirectory() + "/Watched";
    files.createFolder(folder);
    auto queue = rt.makeSerialQueue("watch");
    // openForEvents gives a descriptor for the folder, or -1. The cancel handler below closes it,
    // which openDescriptorCount checks.
    const int32_t fd = files.openForEvents(folder);
    ASSERT_GE(fd, 0);
    // The mask admits only write and delete events, and the handlers run on queue once the runtime
    // runs.
    auto source = files.makeFileSystemObjectSource(fd, vnodeevent::kWrite | vnodeevent::kDelete, queue);
    std::vector<uint32_t> heard;
    bool cancelled = false;
    source->setEventHandler([&](uint32_t events) { heard.push_back(events); });
    source->setCancelHandler([&] {
        cancelled = true;
        files.closeDescriptor(fd);
    });
    files.raiseFolderEvents(folder, vnodeevent::kWrite);  // not resumed yet
    source->resume();
    // An attribute event falls outside the mask and is never delivered.
    files.raiseFolderEvents(folder, vnodeevent::kAttrib);  // outside the mask
    // Writing a file inside the folder raises a write event on the folder.
    EXPECT_TRUE(sim.platform().fileSystem.writeAtomically(folder + "/f", "x"));
    rt.runUntilIdle();
    EXPECT_EQ(heard, (std::vector<uint32_t>{vnodeevent::kWrite}));

    // Deleting the folder delivers delete to this descriptor. The folder made again at the same
    // path is a different object, so its write is not heard.
    files.deleteFolder(folder);
    files.createFolder(folder);
    files.raiseFolderEvents(folder, vnodeevent::kWrite);  // a new folder: not this descriptor's
    rt.runUntilIdle();
    EXPECT_EQ(heard, (std::vector<uint32_t>{vnodeevent::kWrite, vnodeevent::kDelete}));
    // cancel runs the cancel handler on the queue, so it has not run until the runtime runs.
    source->cancel();
    rt.runUntilIdle();
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(files.openDescriptorCount(), 0u);

    // refuseOpenForEvents is keyed by path and makes opening fail with -1, the same answer as for
    // a path that does not exist.
    files.refuseOpenForEvents.insert(folder);
    EXPECT_EQ(files.openForEvents(folder), -1);
    EXPECT_EQ(files.openForEvents(folder + "/missing"), -1);
}

}  // namespace
}  // namespace qv
