/*
 * Turns a window-list entry into a tracked window in three stages. listedWindow applies the list
 * tests and keeps what they read. trackedWindowOf builds the TrackedWindow, with its application
 * name and title. describeFromList then lays over it what the application's Accessibility list
 * says, and hands back an element when the title still has to be read live.
 */
#include "tracking/ListedWindow.h"

namespace qv {

std::optional<ListedWindow> listedWindow(uint32_t windowID, const CGWindowInfo& info,
                                         const std::unordered_set<int32_t>& eligible, WindowListTests tests) {
    // A missing layer compares as none against 0 and fails, like a non-zero layer.
    if (info.layer() != 0) return std::nullopt;
    auto pid = info.ownerPID();
    if (!pid || !eligible.contains(*pid)) return std::nullopt;
    auto bounds = info.bounds();
    if (!bounds) return std::nullopt;
    const double width = bounds->width(), height = bounds->height();
    // The two forms differ only for a width or height that is not a number.
    const bool tooSmall = tests.unmeasurableFails
                              ? !(width >= kMinimumWindowSize && height >= kMinimumWindowSize)
                              : width < kMinimumWindowSize || height < kMinimumWindowSize;
    // e.g. for a NaN width, !(NaN >= 40) is true, so the strict form drops the window, while NaN <
    // 40 is false, so the lenient form keeps it.
    if (tooSmall) return std::nullopt;
    if (tests.alpha) {
        // An entry with no alpha passes; a present alpha of 0 or less, or a NaN, drops it.
        if (auto alpha = info.alpha(); alpha && !(*alpha > 0)) return std::nullopt;
    }
    return ListedWindow{windowID, *pid, *bounds};
}

std::string windowAppName(const CGWindowInfo& info, const std::optional<std::string>& localizedName,
                          AppNameFallback fallback) {
    // With fallback unknown, a missing owner name gives "Unknown" even when the application has a
    // localised name.
    if (fallback == AppNameFallback::runningApplicationFirst && localizedName) return *localizedName;
    if (auto name = info.ownerName()) return std::move(*name);
    if (fallback == AppNameFallback::runningApplication && localizedName) return *localizedName;
    return "Unknown";
}

TrackedWindow trackedWindowOf(const ListedWindow& listed, const CGWindowInfo& info,
                              const std::optional<RunningApplication>& app, AppNameFallback fallback) {
    TrackedWindow w;
    w.windowID = listed.windowID;
    w.pid = listed.pid;
    w.appName = windowAppName(info, app ? app->localizedName : std::nullopt, fallback);
    if (app) w.bundleIdentifier = app->bundleIdentifier;
    w.windowTitle = info.windowName().value_or("");
    w.frame = listed.bounds;
    return w;
}

std::optional<AXElement> describeFromList(TrackedWindow& window, const AXWindowList& list,
                                          ListedTitle title) {
    const auto m = list.metadataByID.find(window.windowID);
    const bool listed = m != list.metadataByID.end();
    // The flag is reset on every call: false when the window is not in the list or its flag is not
    // known to be true.
    window.isMinimized = listed && m->second.isMinimized == true;
    if (title == ListedTitle::taken && listed && m->second.title) {
        window.windowTitle = *m->second.title;
        // Returning none here means no live read is needed, not that the window is absent.
        return std::nullopt;
    }
    auto element = list.elementsByID.find(window.windowID);
    if (element == list.elementsByID.end()) return std::nullopt;
    return element->second;
}

}  // namespace qv
