#include "model/BarViewModel.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>
#include <unordered_set>

#include "model/AppOrderRules.h"
#include "model/ModelKeys.h"
#include "platform/Windowing.h"
#include "tracking/PrimaryScreen.h"

namespace qv {

namespace {

const std::string* stringIn(const Value::Dictionary& info, const char* key) {
    return valueFor(info, key).asString();
}

}  // namespace

std::shared_ptr<BarViewModel> BarViewModel::create(Platform& platform,
                                                   std::shared_ptr<WindowStore> windowStore,
                                                   std::shared_ptr<UserSettings> settings,
                                                   std::shared_ptr<BadgeService> badgeService) {
    auto model = std::make_shared<BarViewModel>(Token{}, platform, std::move(windowStore),
                                                std::move(settings), std::move(badgeService));
    model->start();
    return model;
}

BarViewModel::BarViewModel(Token, Platform& platform, std::shared_ptr<WindowStore> store,
                           std::shared_ptr<UserSettings> settings, std::shared_ptr<BadgeService> badges)
    : windowStore_(std::move(store)),
      badgeService_(std::move(badges)),
      platform_(platform),
      spaceWindows_(platform),
      settings_(std::move(settings)) {
    axGetWindow_ = lookUpAXGetWindow(platform.accessibility);
}

BarViewModel::~BarViewModel() {
    activation_.cancelActivationRetry();
    if (activationReplaced_) activationReplaced_->cancel();
    userWord_->cancel();
    for (auto& [id, token] : userWordOn_) token->cancel();
}

void BarViewModel::start() {
    std::weak_ptr<BarViewModel> weak = weak_from_this();
    storeChanges_ = windowStore_->changes.subscribe([weak](const StoreChange& change) {
        if (auto self = weak.lock()) self->takeStoreChange(change);
    });
    // Settings, badges and attention change outside a refresh: rebuild once the change is done.
    auto queueRefresh = [weak, main = platform_.runtime.mainQueue()] {
        if (auto self = weak.lock()) self->wholeRefreshDue_ = true;
        main->async([weak] {
            if (auto self = weak.lock()) self->refresh();
        });
    };
    settingsCancellable_ =
        settings_->data.subscribeToChanges([queueRefresh](const UserSettingsData&) { queueRefresh(); });
    badgeCancellable_ = badgeService_->badgesByBundleID.subscribeToChanges(
        [queueRefresh](const std::map<std::string, std::string>&) { queueRefresh(); });
    attentionCancellable_ = badgeService_->attentionByBundleID.subscribeToChanges(
        [queueRefresh](const std::set<std::string>&) { queueRefresh(); });
    activationObserver_ = platform_.workspace.notificationCenter().addObserver(
        notifications::kWorkspaceDidActivateApplication, platform_.runtime.mainQueue(),
        [weak](const Notification& n) {
            auto self = weak.lock();
            auto pid = n.userInfo[notifications::kWorkspaceApplicationKey].asNumberObject();
            if (self && pid) self->handleAppActivated(pid->int32Value());
        });
    badgeService_->start();
    refresh();
}

// --- Chips ---

std::vector<DisplayItem> BarViewModel::displayItems(uint64_t spaceID,
                                                    std::optional<size_t> screenIndex) const {
    std::vector<DisplayItem> out;
    displayItems(spaceID, screenIndex, out);
    return out;
}

void BarViewModel::displayItems(uint64_t spaceID, std::optional<size_t> screenIndex,
                                std::vector<DisplayItem>& out) const {
    auto found = displayItemsBySpace->find(spaceID);
    if (found == displayItemsBySpace->end()) {
        out.clear();
        return;
    }
    const std::vector<DisplayItem>& items = found->second;
    // Assigned, the items keep the strings and the buffer `out` already has.
    if (!screenIndex) {
        out = items;
        return;
    }
    const std::vector<Screen> screens = platform_.displays.screens();
    if (screens.size() < 2 || *screenIndex >= screens.size()) {
        out = items;
        return;
    }

    const Rect screenFrame = screens[*screenIndex].frame;
    const double primaryHeight = primaryScreenHeight(screens, std::nullopt);
    std::unordered_map<uint32_t, const ChipData*> chipByID;
    if (auto c = chipsBySpace->find(spaceID); c != chipsBySpace->end()) {
        for (const ChipData& chip : c->second) chipByID[chip.id] = &chip;
    }
    auto onScreen = [&](uint32_t windowID) {
        auto w = windowStore_->windows().find(windowID);
        if (w == windowStore_->windows().end() || w->second.isMinimized) return true;
        const Rect& f = w->second.frame;
        return flipVertically(f, primaryHeight).intersects(screenFrame);
    };

    out.clear();
    for (const DisplayItem& item : items) {
        if (const ChipData* chip = item.chip()) {
            if (onScreen(chip->id)) out.push_back(item);
            continue;
        }
        const GroupedChipData& group = *item.groupData();
        std::vector<uint32_t> kept;
        for (uint32_t id : group.windowIDs) {
            if (onScreen(id)) kept.push_back(id);
        }
        if (kept.empty()) continue;
        if (kept.size() == 1) {
            if (auto c = chipByID.find(kept.front()); c != chipByID.end()) {
                out.push_back(DisplayItem::single(*c->second));
                continue;
            }
        }
        GroupedChipData narrowed = group;
        narrowed.windowIDs = kept;
        narrowed.windowCount = static_cast<int64_t>(kept.size());
        uint32_t titleID = kept.front();
        bool focusedFound = false;
        for (uint32_t id : kept) {
            if (auto c = chipByID.find(id); c != chipByID.end() && c->second->isFocused) {
                titleID = id;
                focusedFound = true;
                break;
            }
        }
        narrowed.isFocused = focusedFound;
        if (auto c = chipByID.find(titleID); c != chipByID.end()) {
            const ChipData& title = *c->second;
            narrowed.displayTitle = title.windowTitle.empty() ? title.appName : title.windowTitle;
        }
        out.push_back(DisplayItem::group(std::move(narrowed)));
    }
}

std::set<std::string> BarViewModel::bundleIDsWithWindows(uint64_t spaceID) const {
    auto [known, added] = bundleIDsBySpace_.try_emplace(spaceID);
    if (!added) return known->second;
    auto found = chipsBySpace->find(spaceID);
    if (found == chipsBySpace->end()) return {};
    // A desktop shows few applications and many windows of each: each one's identifier is met
    // many times, and looked up by hashing rather than by comparing along the set.
    std::unordered_set<std::string_view> met;
    for (const ChipData& chip : found->second) {
        if (chip.bundleIdentifier && met.insert(*chip.bundleIdentifier).second)
            known->second.insert(*chip.bundleIdentifier);
    }
    return known->second;
}

std::shared_ptr<const Image> BarViewModel::locatedIcon(const std::string& bundleID) {
    auto path = platform_.workspace.urlForApplication(bundleID);
    if (!path) return nullptr;
    auto image = platform_.workspace.iconForFile(*path);
    if (image) iconCache_[bundleID] = image;
    return image;
}

std::shared_ptr<const Image> BarViewModel::resolveIcon(const TrackedWindow& window) {
    if (window.bundleIdentifier) {
        if (auto cached = iconCache_.find(*window.bundleIdentifier); cached != iconCache_.end())
            return cached->second;
        if (auto image = locatedIcon(*window.bundleIdentifier)) return image;
    }
    if (auto image = platform_.workspace.runningApplicationIcon(window.pid)) {
        if (window.bundleIdentifier) iconCache_[*window.bundleIdentifier] = image;
        return image;
    }
    return platform_.workspace.iconForContentType(kContentTypeApplicationBundle);
}

std::shared_ptr<const Image> BarViewModel::icon(const std::string& bundleID) {
    if (auto cached = iconCache_.find(bundleID); cached != iconCache_.end()) return cached->second;
    return locatedIcon(bundleID);
}

std::optional<std::string> BarViewModel::badge(const std::string& bundleID) const {
    auto found = badgeService_->badgesByBundleID->find(bundleID);
    if (found == badgeService_->badgesByBundleID->end()) return std::nullopt;
    return found->second;
}

std::string BarViewModel::appName(const std::string& bundleID) {
    auto path = platform_.workspace.urlForApplication(bundleID);
    if (!path) return bundleID;
    if (auto info = platform_.workspace.bundleInfoDictionary(*path)) {
        if (const Value::Dictionary* dictionary = info->asDictionary()) {
            if (const std::string* name = stringIn(*dictionary, "CFBundleDisplayName")) return *name;
            if (const std::string* name = stringIn(*dictionary, "CFBundleName")) return *name;
        }
    }
    std::string last = *path;
    while (last.size() > 1 && last.back() == '/') last.pop_back();
    if (auto slash = last.rfind('/'); slash != std::string::npos) last = last.substr(slash + 1);
    if (auto dot = last.rfind('.'); dot != std::string::npos && dot > 0) last = last.substr(0, dot);
    return last;
}

// --- Groups ---

std::optional<uint32_t> BarViewModel::windowIDOfSingleItemID(std::string_view id) {
    if (id.rfind(kSingleIDPrefix, 0) != 0 || id.size() == 2) return std::nullopt;
    uint32_t value = 0;
    const char* first = id.data() + 2;
    const char* last = id.data() + id.size();
    auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last) return std::nullopt;
    return value;
}

// --- Orders ---

std::string BarViewModel::canonicalDisplayItemID(const std::string& id, uint64_t spaceID) const {
    auto items = displayItemsBySpace->find(spaceID);
    if (items == displayItemsBySpace->end()) return id;
    for (const DisplayItem& item : items->second) {
        if (item.id() == id) return id;
    }
    auto windowID = windowIDOfSingleItemID(id);
    auto chips = chipsBySpace->find(spaceID);
    if (!windowID || chips == chipsBySpace->end()) return id;
    for (const ChipData& chip : chips->second) {
        if (chip.id != *windowID) continue;
        std::string groupID = kGroupIDPrefix + chip.appKey();
        for (const DisplayItem& item : items->second) {
            if (item.id() == groupID) return groupID;
        }
        break;
    }
    return id;
}

void BarViewModel::moveChip(const std::string& id, const std::optional<std::string>& before,
                            uint64_t spaceID) {
    const std::string dragged = canonicalDisplayItemID(id, spaceID);
    std::optional<std::string> target;
    if (before) target = canonicalDisplayItemID(*before, spaceID);
    if (target && *target == dragged) return;

    std::vector<std::string> order;
    auto items = displayItemsBySpace->find(spaceID);
    if (auto stored = chipOrderBySpace_.find(spaceID); stored != chipOrderBySpace_.end()) {
        order = stored->second;
    }
    if (items != displayItemsBySpace->end()) {
        std::unordered_set<std::string> present(order.begin(), order.end());
        for (const DisplayItem& item : items->second) {
            if (present.insert(item.id()).second) order.push_back(item.id());
        }
    }
    auto draggedAt = std::find(order.begin(), order.end(), dragged);
    if (draggedAt == order.end()) return;
    if (target && std::find(order.begin(), order.end(), *target) == order.end()) return;

    order.erase(draggedAt);
    if (target) {
        order.insert(std::find(order.begin(), order.end(), *target), dragged);
    } else {
        order.push_back(dragged);
    }
    chipOrderBySpace_[spaceID] = std::move(order);
    chipOrderIsGrouped_ = settings_->data->groupWindowsByApp;
    refresh();
    auto refreshed = displayItemsBySpace->find(spaceID);
    saveAppOrder(refreshed == displayItemsBySpace->end() ? std::vector<DisplayItem>{} : refreshed->second,
                 spaceID);
}

void BarViewModel::saveAppOrder(const std::vector<DisplayItem>& items, uint64_t spaceID) {
    auto key = desktopKey(spaceID, *spaces);
    if (!key) return;
    std::vector<std::string> visible;
    std::unordered_set<std::string> seen;
    for (const DisplayItem& item : items) {
        if (seen.insert(item.appKey()).second) visible.push_back(item.appKey());
    }
    if (visible.empty()) return;
    settings_->setChipOrder(mergedAppOrder(settings_->chipOrder(*key), visible, kSavedAppOrderLimit), *key);
}

// --- Actions ---
// Each action asks the application's worker and comes back here with the answers; an answer
// holds the model weakly and finds it as it is then. An activation's answers are applied only
// while it is the latest: a later one has taken over what it left undone.

uint64_t BarViewModel::beginActivation() {
    const uint64_t seq = ++debugEventSequence_;
    latestActivation_ = seq;
    // An older retry would raise its window over this one, or drop this one's pending focus.
    activation_.cancelActivationRetry();
    if (activationReplaced_) activationReplaced_->cancel();
    activationReplaced_ = makeCancellationToken();
    userSpoke();
    choice_.reset();
    activation_.pendingCarriedOut.reset();
    return seq;
}

ActivationRequest BarViewModel::activationRequest(int32_t pid, uint32_t windowID, bool isMinimized,
                                                  bool focusBeforeActivation) {
    ActivationRequest request;
    request.pid = pid;
    request.windowID = windowID;
    request.isMinimized = isMinimized;
    request.focusBeforeActivation = focusBeforeActivation;
    request.replaced = activationReplaced_;
    request.known = windowStore_->elementOf(windowID);
    // A process that has ended is not asked to come forward.
    request.running = platform_.workspace.runningApplication(pid).has_value();
    if (request.running) {
        request.wasActive = platform_.windowing.isActive();
        request.ourPID = platform_.workspace.currentApplication().processIdentifier;
    }
    return request;
}

void BarViewModel::askActivation(const ActivationRequest& request, uint64_t seq, bool retries,
                                 bool ourAppActivated) {
    // AppKit is ours to call on the main thread only: activation is handed on before the worker
    // asks the application to take it.
    if (!ourAppActivated && request.running) platform_.windowing.yieldActivation(request.pid);
    std::weak_ptr<BarViewModel> weak = weak_from_this();
    platform_.appWorkers.ask(
        request.pid,
        [request, ourAppActivated, ax = &platform_.accessibility, getWindow = axGetWindow_,
         workspace = &platform_.workspace] {
            return ourAppActivated ? finishActivation(request, *ax, getWindow, *workspace)
                                   : requestActivation(request, *ax, getWindow, *workspace);
        },
        [weak, request, seq, retries](ActivationAnswer answer) {
            if (auto self = weak.lock()) self->applyActivationAnswer(request, seq, retries, answer);
        });
}

void BarViewModel::applyActivationAnswer(const ActivationRequest& request, uint64_t seq, bool retries,
                                         ActivationAnswer answer) {
    if (seq != latestActivation_) {
        if (answer.overtaken) choiceOvertakenBy(request.windowID, request.pid);
        return;
    }
    if (answer.needsOurActivation) {
        // Our application comes forward here, on the main thread, and the application is then
        // asked directly, in the same order as a refused request always had.
        if (activation_.pendingFocusedWindowID == request.windowID)
            activation_.pendingFocusCameForward = false;
        platform_.windowing.activate(true);
        askActivation(request, seq, retries, true);
        return;
    }
    if (answer.found) minimizeSettled(request.windowID, seq);
    if (answer.refused) giveUpPendingFocus(request.windowID);
    if (answer.found) pendingFocusCarriedOut(request.windowID);
    if (!answer.found && request.untracked && choice_ && choice_->windowID == request.windowID) {
        choice_->awaitsWindow = true;
        carryOutAwaitedChoice();
    }
    if (!retries || activation_.retryableActivation != seq) return;
    // Found, or gone meanwhile: nothing is left to retry.
    if (answer.found || !windowStore_->windows().contains(request.windowID)) {
        activation_.cancelActivationRetry();
        return;
    }
    std::weak_ptr<BarViewModel> weak = weak_from_this();
    activation_.activationRetry =
        platform_.runtime.mainQueue()->asyncAfter(kActivationRetryDelay, [weak, request, seq] {
            if (auto self = weak.lock()) self->retryActivation(request, seq);
        });
}

void BarViewModel::giveUpPendingFocus(uint32_t windowID) {
    if (activation_.pendingFocusedWindowID != windowID) return;
    // The application took none of it: what the system says is focused is what the bar shows.
    activation_.pendingFocusedWindowID.reset();
    refresh();
}

void BarViewModel::retryActivation(const ActivationRequest& request, uint64_t seq) {
    activation_.activationRetry.reset();
    askFocusAndRaise(request, seq);
}

void BarViewModel::askFocusAndRaise(const ActivationRequest& request, uint64_t seq) {
    std::weak_ptr<BarViewModel> weak = weak_from_this();
    platform_.appWorkers.ask(
        request.pid,
        [request, ax = &platform_.accessibility, getWindow = axGetWindow_] {
            ActivationSteps steps(request.replaced);
            const bool found =
                focusAndRaiseAXWindow(*ax, getWindow, ax->createApplication(request.pid), request.windowID,
                                      request.isMinimized, steps, request.known);
            return ActivationAnswer{false, found, steps.overtaken(), found && steps.noneTook()};
        },
        [weak, request, seq](ActivationAnswer answer) {
            if (auto self = weak.lock()) self->applyRetryAnswer(request, seq, answer);
        });
}

void BarViewModel::applyRetryAnswer(const ActivationRequest& request, uint64_t seq, ActivationAnswer answer) {
    if (seq != latestActivation_ && answer.overtaken) choiceOvertakenBy(request.windowID, request.pid);
    if (answer.found) minimizeSettled(request.windowID, seq);
    if (answer.refused) giveUpPendingFocus(request.windowID);
    if (answer.found && seq == latestActivation_) pendingFocusCarriedOut(request.windowID);
    if (activation_.retryableActivation != seq) return;
    activation_.cancelActivationRetry();
    if (answer.found) return;
    // The store's picture of the application is wrong: it looks again.
    windowStore_->scheduleDeferredScan(request.pid);
    // Only this activation's own pending focus is given up.
    if (activation_.pendingFocusedWindowID == request.windowID) activation_.pendingFocusedWindowID.reset();
}

CancellationTokenPtr BarViewModel::activateWindow(uint32_t id, bool focusBeforeActivation) {
    auto found = windowStore_->windows().find(id);
    if (found == windowStore_->windows().end()) return nullptr;
    const TrackedWindow window = found->second;
    const uint64_t seq = beginActivation();

    const std::string& appKey = window.bundleIdentifier ? *window.bundleIdentifier : window.appName;
    std::vector<uint64_t> spaceIDs(window.spaceIDs.begin(), window.spaceIDs.end());
    if (spaceIDs.empty()) spaceIDs.push_back(*activeSpaceID);
    for (uint64_t spaceID : spaceIDs) {
        if (spaceID != 0) activation_.preferredWindowIDByGroupKey[groupKey(spaceID, appKey)] = id;
    }
    if (window.bundleIdentifier) badgeService_->clearAttention(*window.bundleIdentifier);
    // The window server tells at once what the application may not have told yet: a window it no
    // longer holds was closed, and one it holds off screen may have been minimised. One whose
    // application the user asked to quit may still go before it comes forward.
    const auto sight = windowServerSight(id);
    const bool gone = sight && !sight->listed;
    // Asked to close before, it may be gone by the time the application gets to this request.
    const bool drawn = !gone && !unansweredCloses_.contains(id) && !quitUnderWay(window.pid);
    activation_.pendingFocusedWindowID = drawn ? std::optional<uint32_t>(id) : std::nullopt;
    activation_.pendingFocusUnminimizes =
        mayBeMinimized(window) || (sight && sight->listed && !sight->onScreen);
    notePendingFocusFront(window.pid);
    choice_ = Choice{id, window.pid};
    activation_.retryableActivation = seq;
    activation_.activationRetryWindowID = id;
    askActivation(
        activationRequest(window.pid, id, activation_.pendingFocusUnminimizes, focusBeforeActivation), seq,
        true, false);
    // The bar shows the new focus at once, chips drawn with it; the system confirms it later. Its
    // application still comes forward for a window gone or going, but the bar draws it no focus.
    if (!drawn) {
        refresh();
    } else {
        publish(id);
    }
    return activationReplaced_;
}

void BarViewModel::focusWindowWithAXOnly(uint32_t id, const std::string& /*context*/,
                                         std::function<void(bool)> completion) {
    auto found = windowStore_->windows().find(id);
    if (found == windowStore_->windows().end()) {
        if (completion) completion(false);
        return;
    }
    const TrackedWindow window = found->second;
    const uint64_t seq = beginActivation();
    const bool drawn = !unansweredCloses_.contains(id) && !quitUnderWay(window.pid);
    activation_.pendingFocusedWindowID = drawn ? std::optional<uint32_t>(id) : std::nullopt;
    activation_.pendingFocusUnminimizes = mayBeMinimized(window);
    notePendingFocusFront(window.pid);
    choice_ = Choice{id, window.pid};
    std::weak_ptr<BarViewModel> weak = weak_from_this();
    platform_.appWorkers.ask(
        window.pid,
        [ax = &platform_.accessibility, getWindow = axGetWindow_, pid = window.pid, id,
         minimized = activation_.pendingFocusUnminimizes, replaced = activationReplaced_] {
            return qv::focusWindowWithAXOnly(*ax, getWindow, pid, id, minimized, replaced);
        },
        [weak, id, pid = window.pid, seq, completion = std::move(completion)](AXOnlyFocusAnswer answer) {
            auto self = weak.lock();
            if (!self) return;
            self->applyAXOnlyFocus(id, pid, seq, answer);
            if (completion) completion(answer.found && answer.succeeded);
        });
}

void BarViewModel::applyAXOnlyFocus(uint32_t windowID, int32_t pid, uint64_t seq, AXOnlyFocusAnswer answer) {
    if (seq != latestActivation_) {
        if (answer.overtaken) choiceOvertakenBy(windowID, pid);
        return;
    }
    if (!answer.found) {
        if (activation_.pendingFocusedWindowID == windowID) activation_.pendingFocusedWindowID.reset();
        windowStore_->scheduleDeferredScan(pid);
        return;
    }
    minimizeSettled(windowID, seq);
    if (answer.refused) {
        giveUpPendingFocus(windowID);
        return;
    }
    // Shown as focused while it is still the window waiting for the system's word: one minimised or
    // gone meanwhile is not.
    if (activation_.pendingFocusedWindowID != windowID) return;
    focusedWindowID = windowID;
    activation_.pendingCarriedOut =
        ActivationState::CarriedOut{windowID, windowStore_->focusedWindowID(), windowStore_->focusWords()};
}

void BarViewModel::activateUntrackedWindow(uint32_t id, int32_t pid, bool isMinimized) {
    const uint64_t seq = beginActivation();
    choice_ = Choice{.windowID = id, .pid = pid, .minimizedWhenChosen = isMinimized};
    ActivationRequest request = activationRequest(pid, id, isMinimized, false);
    request.untracked = true;
    askActivation(request, seq, false, false);
    // The window the bar drew focused on an earlier choice's word is no longer what the user wants.
    if (activation_.pendingFocusedWindowID) {
        activation_.pendingFocusedWindowID.reset();
        refresh();
    }
}

void BarViewModel::userSpoke(std::optional<uint32_t> windowID) {
    userWord_->cancel();
    userWord_ = makeCancellationToken();
    if (!windowID) return;
    if (auto it = userWordOn_.find(*windowID); it != userWordOn_.end()) {
        it->second->cancel();
        userWordOn_.erase(it);
    }
}

CancellationTokenPtr BarViewModel::userWordOn(uint32_t windowID) {
    // Those of windows gone are of no more use.
    std::erase_if(userWordOn_,
                  [&](const auto& entry) { return !windowStore_->windows().contains(entry.first); });
    auto& token = userWordOn_[windowID];
    if (!token) token = makeCancellationToken();
    return token;
}

void BarViewModel::minimizeWindow(uint32_t id) {
    auto found = windowStore_->windows().find(id);
    if (found == windowStore_->windows().end()) return;
    userSpoke(id);
    const int32_t pid = found->second.pid;
    // A retry still to come for this window would bring it straight back.
    if (activation_.retryableActivation && activation_.activationRetryWindowID == id)
        activation_.cancelActivationRetry();
    if (activation_.pendingFocusedWindowID == id) activation_.pendingFocusedWindowID.reset();
    // The user's word on the window is now this one: the activation that chose it stops, and what
    // waits on its token (a move handing the window back) with it.
    if (choice_ && choice_->windowID == id) beginActivation();
    // The chips are drawn with the focus: dropping it from the published value alone would leave
    // the window's chip drawn focused until the next refresh. What the system says is focused is
    // drawn instead (an application that does not answer may never bring the refresh), unless it
    // is the window going.
    if (*focusedWindowID == id) {
        const auto system =
            resolveFocus(std::nullopt, windowStore_->focusedWindowID(), windowStore_->windows());
        publish(system.published == id ? std::nullopt : system.published);
    }
    unsettledMinimizes_[id] = latestActivation_;
    std::weak_ptr<BarViewModel> weak = weak_from_this();
    platform_.appWorkers.ask(
        pid,
        [ax = &platform_.accessibility, getWindow = axGetWindow_, pid, id,
         known = windowStore_->elementOf(id)] { return minimizeAXWindow(*ax, getWindow, pid, id, known); },
        [weak](bool minimized) {
            if (auto self = weak.lock()) self->applyMinimizeAnswer(minimized);
        });
}

void BarViewModel::applyMinimizeAnswer(bool minimized) {
    // Refused, or not answered in time: the window stays as it was, and the bar shows again the
    // focus the store knows instead of the one it dropped for the minimise. One not answered in
    // time is still in the application's queue, though: it stays unsettled.
    if (!minimized) refresh();
}

void BarViewModel::closeWindow(uint32_t id) {
    auto found = windowStore_->windows().find(id);
    if (found == windowStore_->windows().end()) return;
    userSpoke(id);
    const int32_t pid = found->second.pid;
    if (choice_ && choice_->windowID == id) beginActivation();
    // A window the user asks to close is not drawn focused on the bar's own word any longer.
    giveUpPendingFocus(id);
    // The window's removal arrives later through the store's own events.
    unansweredCloses_.insert(id);
    std::weak_ptr<BarViewModel> weak = weak_from_this();
    platform_.appWorkers.ask(
        pid,
        [ax = &platform_.accessibility, getWindow = axGetWindow_, pid, id,
         known = windowStore_->elementOf(id)] {
            closeAXWindow(*ax, getWindow, pid, id, known);
            return true;
        },
        [weak, id](bool) {
            auto self = weak.lock();
            if (!self) return;
            if (auto it = self->unansweredCloses_.find(id); it != self->unansweredCloses_.end())
                self->unansweredCloses_.erase(it);
        });
}

void BarViewModel::quitAsked(int32_t pid) {
    // Nor is a window of an application the user asks to quit.
    if (choice_ && choice_->pid == pid) beginActivation();
    quitsAsked_.insert(pid);
    if (!activation_.pendingFocusedWindowID) return;
    if (auto pending = windowStore_->windows().find(*activation_.pendingFocusedWindowID);
        pending != windowStore_->windows().end() && pending->second.pid == pid)
        giveUpPendingFocus(*activation_.pendingFocusedWindowID);
}

void BarViewModel::launchApp(const std::string& bundleID) {
    auto path = platform_.workspace.urlForApplication(bundleID);
    if (!path) return;
    // The user's word is now this application: an activation still under way (a slow application
    // yet to come forward) stops, and its window is no longer drawn focused on the bar's own word.
    beginActivation();
    if (activation_.pendingFocusedWindowID) {
        activation_.pendingFocusedWindowID.reset();
        refresh();
    }
    platform_.workspace.openApplication(*path);
}

}  // namespace qv
