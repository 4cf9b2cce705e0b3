#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "dispatch/CancellationToken.h"
#include "model/BarSize.h"
#include "platform/Platform.h"
#include "tracking/AXWindowID.h"
#include "tracking/SpaceWindows.h"
#include "tracking/StoreChange.h"
#include "tracking/WindowStore.h"

namespace qv {

// One window to shorten: its bottom edge must not pass `barTop` (window-server space, y down) of the
// screen it lies on, `screen` (window-server space).
struct AvoidanceRequest {
    uint32_t windowID = 0;
    int32_t pid = 0;
    double barTop = 0;
    Rect screen;
    friend bool operator==(const AvoidanceRequest&, const AvoidanceRequest&) = default;
};

// Shortens other applications' windows that reach under a bar so that they end one point above it.
// Only the height changes; a window is never moved and never made shorter than 100 points. A pass
// runs on the main thread, debounced; the Accessibility resizes run on each application's worker,
// so a hung application holds back only its own windows. The owner makes a new manager whenever
// the bar height changes.
class WindowAvoidanceManager : public std::enable_shared_from_this<WindowAvoidanceManager> {
    struct Token {};

  public:
    // What the owner hands in; each answers empty once the owner is gone.
    struct Sources {
        // Whether a Space carries a bar panel.
        std::function<bool(uint64_t)> hasPanel;
        // The screen indices of the mirror panels, each once.
        std::function<std::vector<int64_t>()> getMirrorScreenIndices;
        // Every display's Spaces, read at call time, shared with the listing they came from.
        std::function<std::shared_ptr<const std::vector<SpaceWindows::SpaceInfo>>()> getSpaces;
    };

    static std::shared_ptr<WindowAvoidanceManager> create(Platform& platform,
                                                          std::weak_ptr<WindowStore> windowStore,
                                                          Sources sources, double barHeight,
                                                          AXGetWindowFunction axGetWindow);
    // A manager as the bar manager makes one for its current size: the Spaces read from the window
    // server and the private window-id lookup found afresh.
    static std::shared_ptr<WindowAvoidanceManager> make(
        Platform& platform, std::weak_ptr<WindowStore> windowStore, std::function<bool(uint64_t)> hasPanel,
        std::function<std::vector<int64_t>()> getMirrorScreenIndices, BarSize barSize);

    WindowAvoidanceManager(Token, Platform& platform, std::weak_ptr<WindowStore> windowStore, Sources sources,
                           double barHeight, AXGetWindowFunction axGetWindow);
    ~WindowAvoidanceManager();
    WindowAvoidanceManager(const WindowAvoidanceManager&) = delete;
    WindowAvoidanceManager& operator=(const WindowAvoidanceManager&) = delete;

    // Runs a pass over every window `debounce` seconds after the last call (at once for 0 or less),
    // on the main queue.
    void scheduleAdjustment(Seconds debounce);
    // The same after a change of the store, the pass looking only at the windows it may have brought
    // under a bar, unless it changed the desktops or could not say what it changed.
    void scheduleAdjustment(Seconds debounce, const StoreChange& change);
    // One pass over every window: the requests it handed to the applications' workers.
    std::vector<AvoidanceRequest> adjustNow();
    // On the application's worker: shortens one window, checked again against its present geometry
    // (as its application and the window server tell it); nothing is written once `replaced` is
    // cancelled.
    static void resizeWindowViaAX(Accessibility& ax, WindowServer& windowServer,
                                  const AXGetWindowFunction& axGetWindow, const AvoidanceRequest& request,
                                  const CancellationTokenPtr& replaced = {});

    double barHeight() const { return barHeight_; }

  private:
    // Where a pass looks for windows to shorten: one screen's rectangle and bar limit, and the
    // desktop a window must be on (none: any).
    struct Look {
        Rect screen;
        double limit = 0;
        std::optional<uint64_t> space;
        friend bool operator==(const Look&, const Look&) = default;
    };
    std::vector<Look> looks() const;
    void schedulePass(Seconds debounce);
    // A pass over every window, or, while the looks are those of the pass before, over the windows
    // changed since and those the pass before asked for (their resizes are cancelled).
    std::vector<AvoidanceRequest> pass(bool whole);
    static void addRequests(const Look& look, const WindowStore& store, const std::vector<uint32_t>* only,
                            std::vector<AvoidanceRequest>& requests);

    Platform& platform_;
    SpaceWindows spaceWindows_;
    std::weak_ptr<WindowStore> windowStore_;
    Sources sources_;
    const double barHeight_;
    WorkItemPtr pendingWork_;
    // The last pass's resizes not yet made; cancelled when a pass replaces it.
    CancellationTokenPtr passToken_;
    const AXGetWindowFunction axGetWindow_;
    // What the next pass must look at besides the last one's requests: every window, or these.
    bool wholeDue_ = true;
    std::set<uint32_t> dueWindows_;
    std::vector<Look> lastLooks_;
    std::vector<uint32_t> lastAsked_;  // sorted
};

}  // namespace qv
