/*
 * Checks how one window-list entry is screened into a listed window under three sets of tests, how
 * an application name is chosen from the running application and the entry's owner name, and how a
 * tracked window is built and then described from an Accessibility window list. Each entry is
 * built by one helper around a fixed owner pid, with layer 0 and the given bounds, and extra keys
 * can override them.
 */
#include <gtest/gtest.h>

#include <limits>

#include "tracking/ListedWindow.h"

namespace qv {
namespace {

constexpr int32_t kOwner = 501;

// The caller's keys go in first; the layer-3 case below relies on a layer given in more standing
// over the default 0 added here.
CGWindowInfo entry(Rect bounds, Value::Dictionary more = {}) {
    more.emplace(CGWindowKeys::ownerPID, Value::number(kOwner));
    more.emplace(CGWindowKeys::layer, Value::number(0));
    more.emplace(CGWindowKeys::bounds, dictionaryFromRect(bounds));
    return CGWindowInfo{Value::dictionary(std::move(more))};
}

// Window 7 is screened with kOwner as the only eligible owner, so only the filtering rules decide
// the result.
bool passes(const CGWindowInfo& info, WindowListTests tests) {
    return listedWindow(7, info, {kOwner}, tests).has_value();
}

// Every set rejects an ineligible owner, a width under 40 and a layer other than 0; they differ
// only on zero alpha, which only the first-look set accepts, and on a NaN width, which only the
// rescan set rejects.
TEST(ListedWindowTest, ThePassesPartOnlyOverAlphaAndASizeThatIsNotANumber) {
    const Rect fine{10, 20, 40, 40};
    for (WindowListTests tests : {kRescanListTests, kSoleWindowListTests, kFirstLookListTests}) {
        EXPECT_EQ(listedWindow(7, entry(fine), {kOwner}, tests)->bounds, fine);
        EXPECT_FALSE(listedWindow(7, entry(fine), {}, tests));  // an owner that is not eligible
        // A width of 39.9 falls just under the 40 that the fine frame has, and fails in every set.
        EXPECT_FALSE(passes(entry({10, 20, 39.9, 40}), tests));
        EXPECT_FALSE(passes(entry(fine, {{CGWindowKeys::layer, Value::number(3)}}), tests));
    }

    const CGWindowInfo clear = entry(fine, {{CGWindowKeys::alpha, Value::number(0)}});
    EXPECT_FALSE(passes(clear, kRescanListTests));
    EXPECT_FALSE(passes(clear, kSoleWindowListTests));
    EXPECT_TRUE(passes(clear, kFirstLookListTests));

    const CGWindowInfo unmeasurable = entry({10, 20, std::numeric_limits<double>::quiet_NaN(), 40});
    EXPECT_FALSE(passes(unmeasurable, kRescanListTests));
    EXPECT_TRUE(passes(unmeasurable, kSoleWindowListTests));
    EXPECT_TRUE(passes(unmeasurable, kFirstLookListTests));
}

// With runningApplicationFirst the running application's name wins over the entry's owner name;
// with runningApplication the owner name wins; with neither present the name is "Unknown".
TEST(ListedWindowTest, OnlyTheSwitcherNamesTheApplicationBeforeTheOwner) {
    const CGWindowInfo named = entry({0, 0, 100, 100}, {{CGWindowKeys::ownerName, Value::string("Owner")}});
    EXPECT_EQ(windowAppName(named, "Editor", AppNameFallback::runningApplicationFirst), "Editor");
    EXPECT_EQ(windowAppName(named, "Editor", AppNameFallback::runningApplication), "Owner");
    EXPECT_EQ(windowAppName(entry({0, 0, 100, 100}), std::nullopt, AppNameFallback::runningApplicationFirst),
              "Unknown");
}

TEST(ListedWindowTest, OnlyTheStartUpScanNamesAWindowUnknownAndReadsEveryTitleLive) {
    RunningApplication app;
    app.processIdentifier = kOwner;
    app.localizedName = "Editor";
    const ListedWindow listed{7, kOwner, {0, 0, 100, 100}};
    const CGWindowInfo info = entry({0, 0, 100, 100}, {{CGWindowKeys::windowName, Value::string("Name")}});

    // The entry carries no owner name, so the running application's name is used; the window name
    // becomes the first title.
    const TrackedWindow built = trackedWindowOf(listed, info, app, AppNameFallback::runningApplication);
    EXPECT_EQ(built.appName, "Editor");
    EXPECT_EQ(built.windowTitle, "Name");
    // The unknown fallback skips the running application, yet an owner name in the entry is still
    // taken.
    EXPECT_EQ(trackedWindowOf(listed, info, app, AppNameFallback::unknown).appName, "Unknown");
    const CGWindowInfo named = entry({0, 0, 100, 100}, {{CGWindowKeys::ownerName, Value::string("Owner")}});
    EXPECT_EQ(trackedWindowOf(listed, named, app, AppNameFallback::unknown).appName, "Owner");

    AXWindowList list;
    list.hasList = true;
    // The test expects the last flag here to mark the window minimised.
    list.metadataByID[7] = AXWindowMetadata{"Listed", "AXWindow", "AXStandardWindow", false, true};
    list.elementsByID.emplace(7, AXElement(kOwner, 7));
    TrackedWindow taken = built;
    // With ListedTitle::taken the title and minimised state come from the list, and no element is
    // returned because nothing is left to read live.
    EXPECT_FALSE(describeFromList(taken, list, ListedTitle::taken));
    EXPECT_EQ(taken.windowTitle, "Listed");
    EXPECT_TRUE(taken.isMinimized);
    TrackedWindow readLive = built;
    // With readLive the element is returned for the caller to read the title, and the window name
    // stays in place meanwhile.
    EXPECT_EQ(describeFromList(readLive, list, ListedTitle::readLive), AXElement(kOwner, 7));
    EXPECT_EQ(readLive.windowTitle, "Name");

    // Without a title in the list both read it live; the window name stands until then.
    list.metadataByID[7].title = std::nullopt;
    TrackedWindow untitled = built;
    // The returned element is non-empty, so the caller must read the title itself.
    EXPECT_TRUE(describeFromList(untitled, list, ListedTitle::taken));
    EXPECT_EQ(untitled.windowTitle, "Name");
}

}  // namespace
}  // namespace qv
