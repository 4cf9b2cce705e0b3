#include "bar/WindowAvoidanceManager.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "bar/WindowAvoidanceRules.h"
#include "platform/Windowing.h"
#include "tracking/AXWindowReads.h"
#include "tracking/CGWindowInfo.h"
#include "tracking/PrimaryScreen.h"
#include "tracking/SpaceWindows.h"

namespace qv {

namespace {

// Whether the window server has the window elsewhere than `read` says: it moved or changed size
// while its application answered. A window it does not list is taken as read.
bool standsElsewhere(WindowServer& windowServer, uint32_t windowID, const Rect& read) {
    const auto listed =
        windowInfoList(windowServer.createDescriptionFromArray(numberArray(std::vector{windowID})));
    const auto bounds = listed && !listed->empty() ? listed->front().bounds() : std::nullopt;
    if (!bounds) return false;
    auto apart = [](double a, double b) { return std::abs(a - b) >= 1; };
    return apart(bounds->minX(), read.minX()) || apart(bounds->minY(), read.minY()) ||
           apart(bounds->width(), read.width()) || apart(bounds->height(), read.height());
}

}  // namespace

std::shared_ptr<WindowAvoidanceManager> WindowAvoidanceManager::create(Platform& platform,
                                                                       std::weak_ptr<WindowStore> windowStore,
                                                                       Sources sources, double barHeight,
                                                                       AXGetWindowFunction axGetWindow) {
    return std::make_shared<WindowAvoidanceManager>(Token{}, platform, std::move(windowStore),
                                                    std::move(sources), barHeight, std::move(axGetWindow));
}

std::shared_ptr<WindowAvoidanceManager> WindowAvoidanceManager::make(
    Platform& platform, std::weak_ptr<WindowStore> windowStore, std::function<bool(uint64_t)> hasPanel,
    std::function<std::vector<int64_t>()> getMirrorScreenIndices, BarSize barSize) {
    Sources sources;
    sources.hasPanel = std::move(hasPanel);
    sources.getMirrorScreenIndices = std::move(getMirrorScreenIndices);
    sources.getSpaces = [&platform, spaces = std::make_shared<SpaceWindows>(platform)] {
        return spaces->sharedSpaces(platform.windowServer.mainConnectionID());
    };
    return create(platform, std::move(windowStore), std::move(sources), qv::barHeight(barSize),
                  lookUpAXGetWindow(platform.accessibility));
}

WindowAvoidanceManager::WindowAvoidanceManager(Token, Platform& platform,
                                               std::weak_ptr<WindowStore> windowStore, Sources sources,
                                               double barHeight, AXGetWindowFunction axGetWindow)
    : platform_(platform),
      spaceWindows_(platform),
      windowStore_(std::move(windowStore)),
      sources_(std::move(sources)),
      barHeight_(barHeight),
      axGetWindow_(std::move(axGetWindow)) {}

WindowAvoidanceManager::~WindowAvoidanceManager() {
    if (pendingWork_) pendingWork_->cancel();
    if (passToken_) passToken_->cancel();
}

void WindowAvoidanceManager::scheduleAdjustment(Seconds debounce) {
    wholeDue_ = true;
    schedulePass(debounce);
}

void WindowAvoidanceManager::scheduleAdjustment(Seconds debounce, const StoreChange& change) {
    // Only a window that came, moved, changed desktops or was brought back can reach under a bar
    // anew; the others stand where the pass before saw them.
    constexpr uint8_t reach =
        StoreChange::added | StoreChange::moved | StoreChange::desktopsChanged | StoreChange::minimized;
    if (change.anything || change.desktops) {
        wholeDue_ = true;
    } else if (!wholeDue_) {
        for (const auto& [id, what] : change.windows) {
            if (what & reach) dueWindows_.insert(id);
        }
    }
    schedulePass(debounce);
}

void WindowAvoidanceManager::schedulePass(Seconds debounce) {
    if (pendingWork_) pendingWork_->cancel();
    // What changed (a display moved, a window, the bars) may take a window out from under a bar: the
    // resizes of the pass before, still waiting on a slow application, stop here; the next pass asks
    // again for what still holds.
    if (passToken_) passToken_->cancel();
    std::weak_ptr<WindowAvoidanceManager> weak = weak_from_this();
    pendingWork_ = platform_.runtime.mainQueue()->asyncAfter(std::max(0.0, debounce), [weak] {
        if (auto self = weak.lock()) self->pass(false);
    });
}

void WindowAvoidanceManager::addRequests(const Look& look, const WindowStore& store,
                                         const std::vector<uint32_t>* only,
                                         std::vector<AvoidanceRequest>& requests) {
    auto consider = [&](const TrackedWindow& window) {
        if (look.space && !window.spaceIDs.contains(*look.space)) return;
        if (mustShorten(window, look.screen, look.limit))
            requests.push_back({window.windowID, window.pid, look.limit, look.screen});
    };
    const auto& windows = store.windows();
    if (!only) {
        for (const auto& [id, window] : windows) consider(window);
        return;
    }
    for (uint32_t id : *only) {
        if (auto w = windows.find(id); w != windows.end()) consider(w->second);
    }
}

std::vector<WindowAvoidanceManager::Look> WindowAvoidanceManager::looks() const {
    const bool separateSpaces = platform_.displays.screensHaveSeparateSpaces();
    const std::vector<uint64_t> activeSpaceIDs =
        spaceWindows_.getActiveSpaceIDs(platform_.windowServer.mainConnectionID());
    const auto listed = sources_.getSpaces ? sources_.getSpaces() : nullptr;
    static const std::vector<SpaceWindows::SpaceInfo> kNone;
    const std::vector<SpaceWindows::SpaceInfo>& spaces = listed ? *listed : kNone;
    const std::vector<Screen> screens = platform_.displays.screens();
    const double primaryHeight = primaryScreenHeight(screens, std::nullopt);
    auto lookAt = [&](const Screen& screen, std::optional<uint64_t> space) {
        return Look{topLeftRect(primaryHeight, screen.frame), barTopLimit(primaryHeight, screen.frame, barHeight_),
                    space};
    };

    std::vector<Look> result;
    for (uint64_t spaceID : activeSpaceIDs) {
        if (!sources_.hasPanel || !sources_.hasPanel(spaceID)) continue;
        std::optional<Screen> screen;
        auto info = std::find_if(spaces.begin(), spaces.end(), [spaceID](const SpaceWindows::SpaceInfo& s) {
            return s.spaceID == spaceID;
        });
        if (info != spaces.end()) {
            screen = spaceWindows_.screen(info->displayIdentifier, screens);
            if (!screen && info->displayIndex >= 0 &&
                static_cast<size_t>(info->displayIndex) < screens.size())
                screen = screens[static_cast<size_t>(info->displayIndex)];
        }
        if (!screen) screen = platform_.windowing.mainScreen();
        if (!screen && !screens.empty()) screen = screens.front();
        if (!screen) continue;
        result.push_back(lookAt(*screen, separateSpaces ? std::optional(spaceID) : std::nullopt));
    }
    if (sources_.getMirrorScreenIndices) {
        for (int64_t index : sources_.getMirrorScreenIndices()) {
            if (index < 0 || static_cast<size_t>(index) >= screens.size()) continue;
            result.push_back(lookAt(screens[static_cast<size_t>(index)], std::nullopt));
        }
    }
    return result;
}

std::vector<AvoidanceRequest> WindowAvoidanceManager::adjustNow() {
    return pass(true);
}

std::vector<AvoidanceRequest> WindowAvoidanceManager::pass(bool whole) {
    auto store = windowStore_.lock();
    if (!store) return {};
    const SpaceListingScope listing;
    std::vector<Look> now = looks();
    // Screens, desktops shown, bars or mirrors that changed put every window in another light.
    whole = whole || wholeDue_ || now != lastLooks_;
    std::vector<uint32_t> only;
    if (!whole) {
        only = lastAsked_;
        only.insert(only.end(), dueWindows_.begin(), dueWindows_.end());
        std::sort(only.begin(), only.end());
        only.erase(std::unique(only.begin(), only.end()), only.end());
    }
    std::vector<AvoidanceRequest> requests;
    for (const Look& look : now) addRequests(look, *store, whole ? nullptr : &only, requests);
    wholeDue_ = false;
    dueWindows_.clear();
    lastLooks_ = std::move(now);
    lastAsked_.clear();
    for (const AvoidanceRequest& r : requests) lastAsked_.push_back(r.windowID);
    std::sort(lastAsked_.begin(), lastAsked_.end());
    lastAsked_.erase(std::unique(lastAsked_.begin(), lastAsked_.end()), lastAsked_.end());

    // Each application's windows in list order, on its worker. A pass replaced (or its manager gone)
    // stops before its next resize.
    if (passToken_) passToken_->cancel();
    passToken_ = makeCancellationToken();
    std::map<int32_t, std::vector<AvoidanceRequest>> byApplication;
    for (const AvoidanceRequest& r : requests) byApplication[r.pid].push_back(r);
    for (auto& [pid, batch] : byApplication) {
        platform_.appWorkers.ask(pid, [token = passToken_, batch = std::move(batch), platform = &platform_,
                                       getWindow = axGetWindow_] {
            for (const AvoidanceRequest& r : batch) {
                if (token->isCancelled()) return;
                resizeWindowViaAX(platform->accessibility, platform->windowServer, getWindow, r, token);
            }
        });
    }
    return requests;
}

void WindowAvoidanceManager::resizeWindowViaAX(Accessibility& ax, WindowServer& windowServer,
                                               const AXGetWindowFunction& axGetWindow,
                                               const AvoidanceRequest& request,
                                               const CancellationTokenPtr& replaced) {
    const AXElement app = ax.createApplication(request.pid);
    // Without the private lookup the window is still found by its "AXWindowNumber".
    const auto match = findAXWindow(ax, axGetWindow, app, request.windowID);
    if (!match) return;
    const auto frame = copyAXFrame(ax, *match);
    if (!frame) return;
    // A slow application answers the reads late: the bar they were measured against may have moved,
    // or the window between its position's answer and its size's (to another display, say). The
    // window server knows at once; the pass its move brings asks again.
    if (isCancelled(replaced) || !mustShorten(frame->origin, frame->size, request.screen, request.barTop) ||
        standsElsewhere(windowServer, request.windowID, *frame))
        return;
    (void)ax.setAttributeValue(*match, kAXSizeAttribute,
                               Value::axSize(Size{frame->size.width, request.barTop - frame->origin.y}));
}

}  // namespace qv
