// The window store's rescans: deferred scan series, per-process lifecycle polling, and the scan
// and reconciliation of one process.
#include <algorithm>

#include "tracking/ListedWindow.h"
#include "tracking/WindowAdmission.h"
#include "tracking/WindowStore.h"

namespace qv {

// --- Deferred scans ---

void WindowStore::scheduleDeferredScan(int32_t pid) {
    if (pendingScans_.contains(pid)) {
        if (auto it = deferredScanSeriesByPID_.find(pid);
            it != deferredScanSeriesByPID_.end() && it->second.lastPassAsked)
            it->second.again = true;
        return;
    }
    pendingScans_.insert(pid);
    // An older series of the same pid may still have blocks scheduled (its mark was cleared by a
    // process end); the series number keeps them from acting for this one.
    const uint64_t series = ++nextDeferredScanSeries_;
    deferredScanSeriesByPID_[pid] = {series};
    std::weak_ptr<WindowStore> weak = weak_from_this();
    auto main = platform_.runtime.mainQueue();
    auto isCurrent = [pid, series](const WindowStore& store) {
        auto it = store.deferredScanSeriesByPID_.find(pid);
        return store.pendingScans_.contains(pid) && it != store.deferredScanSeriesByPID_.end() &&
               it->second.number == series;
    };
    for (double delay : kDeferredScanPasses) {
        const bool last = delay == kDeferredScanPasses.back();
        main->asyncAfter(delay, [weak, pid, isCurrent, last] {
            auto self = weak.lock();
            if (!self || !isCurrent(*self)) return;
            if (last) self->deferredScanSeriesByPID_[pid].lastPassAsked = true;
            self->reconcileWindowsForPID(
                pid,
                [pid](WindowStore& self, int withSpace) {
                    if (withSpace <= 0) return;
                    auto front = self.platform_.workspace.frontmostApplication();
                    if (front && front->processIdentifier == pid) self.handleAppActivated(pid);
                },
                false);
        });
    }
    main->asyncAfter(kDeferredScanSeriesEnd, [weak, pid, isCurrent] {
        auto self = weak.lock();
        if (!self || !isCurrent(*self)) return;
        const bool again = self->deferredScanSeriesByPID_[pid].again;
        self->pendingScans_.erase(pid);
        self->deferredScanSeriesByPID_.erase(pid);
        if (again) self->scheduleDeferredScan(pid);
    });
}

// --- Observer bootstrap ---

bool WindowStore::needsObserverBootstrap(int32_t pid) const {
    if (trackedPIDs().contains(pid)) return false;
    if (observerAttachedPIDs_.contains(pid)) return false;
    if (lifecycleByPID_.contains(pid)) return false;
    return !pendingScans_.contains(pid);
}

void WindowStore::handleObserverAttached(int32_t pid) {
    observerAttachedPIDs_.insert(pid);
    // An application still getting ready when it came forward could not name its focused window;
    // one launched while we watched may have moved the focus it named unannounced until now (a
    // window of it minimised and brought back).
    auto it = lifecycleByPID_.find(pid);
    if (!focusedWindowID_ || focusOwnerPID_ != pid || it != lifecycleByPID_.end())
        askFocusAfterUnannouncedChange(pid);
    if (it == lifecycleByPID_.end()) return;
    PIDLifecycleState& state = it->second;
    state.phase = PIDLifecyclePhase::runningObserved;
    state.observerAttached = true;
    state.nextInterval = kObservedInterval;
    state.stableScans = 0;
    state.lastTrackedWindowIDs = trackedWindowIDs(pid);
    scheduleLifecycleTick(pid, kActivityTickDelay);
}

void WindowStore::handleObserverDetached(int32_t pid) {
    observerAttachedPIDs_.erase(pid);
}

void WindowStore::addWindowsForPID(int32_t pid, std::function<void(int)> done) {
    scanWindows(pid, [pid, done = std::move(done)](WindowStore& self, PIDWindowScan scan) {
        const int added = self.applyFirstFill(pid, scan);
        if (done) done(added);
    });
}

int WindowStore::applyFirstFill(int32_t pid, const PIDWindowScan& scan) {
    if (scan.axListRead) noteScanned(pid, scan.asked);
    const bool confirmationRequired = requiresAXConfirmationForLiveAdmission(pid);
    int added = 0;
    bool heldBack = false;
    for (const auto& [id, candidate] : scan.candidates) {
        if (windows_.contains(id)) {
            reconcileStateByWindowID_[id] = ReconcileState::active();
        } else if (broughtBackSinceListed(id, candidate)) {
            continue;
        } else if (candidate.isAXConfirmed || !confirmationRequired) {
            putWindow(id, candidate.window);
            noteChange(id, StoreChange::added);
            reconcileStateByWindowID_[id] = ReconcileState::active();
            ++added;
        } else {
            heldBack = true;
        }
    }
    noteOnlyMinimized(scan);
    if (added > 0) publish();
    if (heldBack) scheduleDeferredScan(pid);
    return added;
}

void WindowStore::noteOnlyMinimized(const PIDWindowScan& scan) {
    for (const auto& [id, c] : scan.candidates) {
        if (c.onlyMinimized && windows_.contains(id)) {
            onlyMinimized_.insert(id);
        } else {
            onlyMinimized_.erase(id);
        }
    }
}

bool WindowStore::broughtBackSinceListed(uint32_t windowID, const ScannedWindowCandidate& candidate) const {
    // A scan is read in steps: its list may predate the notice that took the dialog off the bar,
    // while its last answer comes after it.
    if (!candidate.onlyMinimized || !candidate.minimizedAsOf) return false;
    auto it = minimizedAsOf_.find(windowID);
    return it != minimizedAsOf_.end() && *candidate.minimizedAsOf < it->second;
}

// --- Lifecycle monitoring ---

std::set<uint32_t> WindowStore::trackedWindowIDs(int32_t pid) const {
    if (windowsIndexed_) {
        auto found = windowIDsByPID_.find(pid);
        return found == windowIDsByPID_.end() ? std::set<uint32_t>{} : found->second;
    }
    std::set<uint32_t> ids;
    // The store's windows come in ascending id: each goes in at the end.
    for (const auto& [id, w] : windows_) {
        if (w.pid == pid) ids.insert(ids.end(), id);
    }
    return ids;
}

void WindowStore::putWindow(uint32_t id, TrackedWindow window) {
    const int32_t pid = window.pid;
    if (auto it = windows_.find(id); it != windows_.end()) {
        if (it->second.pid != pid) unindexWindow(id, it->second.pid);
        it->second = std::move(window);
    } else {
        windows_.emplace(id, std::move(window));
    }
    windowIDsByPID_[pid].insert(id);
}

void WindowStore::unindexWindow(uint32_t id, int32_t pid) {
    if (auto entry = windowIDsByPID_.find(pid); entry != windowIDsByPID_.end()) {
        entry->second.erase(id);
        if (entry->second.empty()) windowIDsByPID_.erase(entry);
    }
}

void WindowStore::replaceWindows(std::map<uint32_t, TrackedWindow> windows) {
    windows_ = std::move(windows);
    windowIDsByPID_.clear();
    for (const auto& [id, w] : windows_) {
        std::set<uint32_t>& ids = windowIDsByPID_[w.pid];
        ids.insert(ids.end(), id);
    }
}

bool WindowStore::eraseWindow(uint32_t id) {
    auto it = windows_.find(id);
    if (it == windows_.end()) return false;
    unindexWindow(id, it->second.pid);
    windows_.erase(it);
    return true;
}

void WindowStore::startLifecycleMonitoring(int32_t pid, double initialDelay) {
    PIDLifecycleState state;
    state.observerAttached = observerAttachedPIDs_.contains(pid);
    state.phase = state.observerAttached ? PIDLifecyclePhase::runningObserved : PIDLifecyclePhase::launching;
    state.nextInterval = state.observerAttached ? kObservedInterval : kUnobservedBaseInterval;
    state.startedAt = platform_.runtime.now();
    state.stableScans = 0;
    state.lastTrackedWindowIDs = trackedWindowIDs(pid);
    lifecycleByPID_[pid] = std::move(state);
    scheduleLifecycleTick(pid, initialDelay);
}

void WindowStore::ensureLifecycleMonitoringForWindowActivity(int32_t pid) {
    auto it = lifecycleByPID_.find(pid);
    if (it == lifecycleByPID_.end()) {
        startLifecycleMonitoring(pid, kActivityTickDelay);
        return;
    }
    it->second.stableScans = 0;
    it->second.lastTrackedWindowIDs = trackedWindowIDs(pid);
    scheduleLifecycleTick(pid, kActivityTickDelay);
}

void WindowStore::cancelLifecycleMonitoring(int32_t pid) {
    if (auto it = lifecycleWorkByPID_.find(pid); it != lifecycleWorkByPID_.end()) {
        it->second->cancel();
        lifecycleWorkByPID_.erase(it);
    }
    lifecycleByPID_.erase(pid);
}

void WindowStore::scheduleLifecycleTick(int32_t pid, double delay) {
    if (auto it = lifecycleWorkByPID_.find(pid); it != lifecycleWorkByPID_.end()) it->second->cancel();
    std::weak_ptr<WindowStore> weak = weak_from_this();
    auto item = makeWorkItem([weak, pid] {
        if (auto self = weak.lock()) self->runLifecycleTick(pid);
    });
    lifecycleWorkByPID_[pid] = item;
    platform_.runtime.mainQueue()->asyncAfter(delay, item);
}

void WindowStore::runLifecycleTick(int32_t pid) {
    if (!lifecycleByPID_.contains(pid)) return;
    auto app = platform_.workspace.runningApplication(pid);
    if (!app || app->isTerminated) {
        removeWindows(pid);
        return;
    }
    // The tick running now; one scheduled while its rescan waits for the application replaces it.
    auto running = lifecycleWorkByPID_.find(pid);
    WorkItemPtr tick = running != lifecycleWorkByPID_.end() ? running->second : nullptr;
    reconcileWindowsForPID(pid, [pid, tick](WindowStore& self, int) {
        auto current = self.lifecycleWorkByPID_.find(pid);
        if (current == self.lifecycleWorkByPID_.end() || current->second != tick) return;
        self.finishLifecycleTick(pid);
    });
}

void WindowStore::finishLifecycleTick(int32_t pid) {
    // The reconciliation may have ended the monitoring through a callback; nothing to do then.
    auto it = lifecycleByPID_.find(pid);
    if (it == lifecycleByPID_.end()) return;
    PIDLifecycleState& state = it->second;

    std::set<uint32_t> ids = trackedWindowIDs(pid);
    const int stable =
        ids == state.lastTrackedWindowIDs && !hasMissingTrackedWindows(pid) ? state.stableScans + 1 : 0;
    const double now = platform_.runtime.now();
    double next = 0;
    if (!state.observerAttached) {
        next = std::clamp(state.nextInterval * kUnobservedGrowth, kUnobservedBaseInterval,
                          kUnobservedMaxInterval);
        state.phase = PIDLifecyclePhase::runningUnobserved;
    } else {
        if (stable >= kObservedStableTicks || now - state.startedAt >= kObservedTimeLimit) {
            cancelLifecycleMonitoring(pid);
            return;
        }
        next = kObservedInterval;
        state.phase = PIDLifecyclePhase::runningObserved;
    }
    state.nextInterval = next;
    state.stableScans = stable;
    state.lastTrackedWindowIDs = std::move(ids);
    // An unobserved one that leaves reads unanswered is rescanned by its recheck until it answers;
    // the poll goes on then.
    if (!state.observerAttached && unansweredPIDs_.contains(pid)) return;
    scheduleLifecycleTick(pid, next);
}

void WindowStore::scheduleMissingRecheck(int32_t pid) {
    if (missingRecheckByPID_.contains(pid)) return;
    std::weak_ptr<WindowStore> weak = weak_from_this();
    auto item = makeWorkItem([weak, pid] {
        auto self = weak.lock();
        if (!self) return;
        self->missingRecheckByPID_.erase(pid);
        // A launch poll still running rescans it by itself.
        if (self->hasMissingTrackedWindows(pid) && !self->lifecycleByPID_.contains(pid))
            self->reconcileWindowsForPID(pid);
    });
    missingRecheckByPID_[pid] = item;
    platform_.runtime.mainQueue()->asyncAfter(kMissingGracePeriod, item);
}

bool WindowStore::hasMissingTrackedWindows(int32_t pid) const {
    auto missing = [&](uint32_t id) {
        auto it = reconcileStateByWindowID_.find(id);
        return it != reconcileStateByWindowID_.end() && !it->second.isActive();
    };
    if (windowsIndexed_) {
        auto found = windowIDsByPID_.find(pid);
        return found != windowIDsByPID_.end() && std::any_of(found->second.begin(), found->second.end(), missing);
    }
    for (const auto& [id, w] : windows_) {
        if (w.pid == pid && missing(id)) return true;
    }
    return false;
}

// --- Scan and reconciliation of one process ---

void WindowStore::scanWindows(int32_t pid, std::function<void(WindowStore&, PIDWindowScan)> then) {
    // Nobody waits on a rescan, and a slow application's takes seconds: it is asked in steps, in the
    // background, so that the user's requests are taken between them. The list first, then its
    // windows, read until a user's request (or another reader's turn) waits and asked again for the
    // rest behind it, then the
    // titles to read live. The window server is read when
    // the windows' answers are in, so that both tell of the same moment as nearly as can be. Every
    // step goes through the worker, even with nothing to ask: two scans of one process finish in
    // the order they were asked.
    struct Entries {
        AXWindowList list;
        uint64_t asked = 0;
    };
    auto readTitlesAndFinish = [pid, then](WindowStore& self, const Entries& entries) {
        std::map<uint32_t, AXElement> titleReads;
        auto scan = std::make_shared<PIDWindowScan>(self.scanFromAnswer(pid, entries.list, titleReads));
        scan->asked = entries.asked;
        for (auto& [id, c] : scan->candidates) {
            auto m = entries.list.metadataByID.find(id);
            // A title from the application's list is as old as its question; the window name is now.
            c.titleAsOf =
                m != entries.list.metadataByID.end() && m->second.title ? entries.asked : self.markNow();
            if (m != entries.list.metadataByID.end() && m->second.isMinimized)
                c.minimizedAsOf = entries.asked;
        }
        self.askInBackground(
            pid, [titleReads](const WindowStoreRequests& reads) { return reads.readTitles(titleReads); },
            [scan, then, asked = self.markNow()](WindowStore& self,
                                                 std::map<uint32_t, std::optional<std::string>> titles) {
                for (auto& [id, title] : titles) {
                    if (auto c = scan->candidates.find(id); title && c != scan->candidates.end()) {
                        c->second.window.windowTitle = *title;
                        c->second.titleAsOf = asked;
                    }
                }
                then(self, std::move(*scan));
            });
    };
    struct Step {
        std::vector<AXElement> elements;
        size_t next = 0;
        AXWindowList read;
    };
    auto readSome = std::make_shared<std::function<void(WindowStore&, std::shared_ptr<Entries>, Step)>>();
    *readSome = [pid, readTitlesAndFinish, weakReadSome = std::weak_ptr(readSome)](
                    WindowStore& self, std::shared_ptr<Entries> entries, Step step) {
        for (auto& [id, m] : step.read.metadataByID) entries->list.metadataByID[id] = std::move(m);
        for (auto& [id, e] : step.read.elementsByID) entries->list.elementsByID[id] = std::move(e);
        if (step.next >= step.elements.size()) {
            readTitlesAndFinish(self, *entries);
            return;
        }
        auto again = weakReadSome.lock();
        if (!again) return;
        self.askInBackground(
            pid,
            [step = Step{std::move(step.elements), step.next, {}},
             waiting = self.platform_.appWorkers.requestWaiting(pid)](
                const WindowStoreRequests& reads) mutable {
                step.read = reads.readWindowEntries(step.elements, step.next, waiting);
                return step;
            },
            [entries, again](WindowStore& self, Step step) { (*again)(self, entries, std::move(step)); });
    };
    askInBackground(
        pid,
        [pid, waiting = platform_.appWorkers.requestWaiting(pid)](const WindowStoreRequests& reads) {
            AXWindowElements listed = reads.readWindowElements(pid);
            Step step;
            step.elements = std::move(listed.elements);
            if (!waiting()) step.read = reads.readWindowEntries(step.elements, step.next, waiting);
            step.read.hasList = listed.hasList;
            return step;
        },
        [readSome, asked = markNow()](WindowStore& self, Step step) {
            auto entries = std::make_shared<Entries>();
            entries->list.hasList = step.read.hasList;
            // Titles read in any step are as old as the question: a title read asked later wins.
            entries->asked = asked;
            (*readSome)(self, entries, std::move(step));
        });
}

WindowStore::PIDWindowScan WindowStore::scanFromAnswer(int32_t pid, const AXWindowList& axList,
                                                       std::map<uint32_t, AXElement>& titleReads) {
    WindowServer& ws = platform_.windowServer;
    const uint32_t cid = ws.mainConnectionID();
    // The process's own windows of layer 0; of all the windows the Spaces list, only these are
    // looked up.
    const auto list = windowInfoListOf(ws.copyWindowList(windowlist::kOptionExcludeDesktopElements, 0), pid, 0);
    std::vector<std::pair<uint32_t, const CGWindowInfo*>> ownEntries;
    std::unordered_set<uint32_t> own;
    if (list) {
        for (const CGWindowInfo& info : *list) {
            if (auto id = info.windowID()) {
                own.insert(*id);
                ownEntries.emplace_back(*id, &info);
            }
        }
    }
    const WindowSpacesMap windowSpaces = buildWindowSpacesMap(cid, &own);
    const AXWindowMetadataMap& metadata = axList.metadataByID;
    const bool hasAXWindowList = axList.hasList;
    rememberElements(pid, axList);
    PIDWindowScan scan;
    scan.windowListReadable = list.has_value();
    scan.axListRead = hasAXWindowList;
    if (hasAXWindowList) scan.listedUnobserved = noteListed(pid, axList, own);
    scan.unlistedAsOf = markNow();
    const auto eligible = dockEligibleOwnerPIDs(platform_.workspace);
    scan.ownerIsDockEligible = eligible.contains(pid);
    const auto app = platform_.workspace.runningApplication(pid);

    for (const auto& [id, entry] : ownEntries) {
        const CGWindowInfo& info = *entry;
        scan.layerZeroWindowIDs.insert(id);
        const auto listed = listedWindow(id, info, eligible, kRescanListTests);
        if (!listed) continue;

        bool confirmed = hasAXWindowList;
        switch (cgWindowAXAdmission(id, metadata, hasAXWindowList).kind) {
            case CGWindowAXAdmission::Case::admitted:
                break;
            case CGWindowAXAdmission::Case::unanswered:
                confirmed = false;  // present, but not confirmed
                break;
            case CGWindowAXAdmission::Case::rejected:
                scan.axRejectedWindowIDs.insert(id);
                scan.axIneligibleWindowIDs.insert(id);
                continue;
            case CGWindowAXAdmission::Case::missing:
                if (spaces_.parentWindowIDs({id}, cid).contains(id)) {
                    scan.axRejectedWindowIDs.insert(id);
                } else if (windows_.contains(id)) {
                    PIDWindowScan::Unlisted& u = scan.unlisted[id];
                    u.name = info.windowName();
                    u.frame = listed->bounds;
                    if (auto s = windowSpaces.find(id); s != windowSpaces.end()) u.spaceIDs = s->second;
                }
                continue;
        }

        ScannedWindowCandidate c;
        c.window = trackedWindowOf(*listed, info, app, AppNameFallback::runningApplication);
        // Without a title in the metadata, the title is read live; the window name stands in.
        if (auto element = describeFromList(c.window, axList, ListedTitle::taken)) titleReads[id] = *element;
        if (auto s = windowSpaces.find(id); s != windowSpaces.end()) c.window.spaceIDs = s->second;
        c.isAXConfirmed = confirmed;
        if (auto m = metadata.find(id); m != metadata.end())
            c.onlyMinimized = isDockEligibleOnlyMinimized(m->second);
        scan.candidates[id] = std::move(c);
    }
    // The per-Space listing leaves minimised windows out; ask for those one at a time.
    std::vector<uint32_t> unplaced;
    for (const auto& [id, c] : scan.candidates) {
        if (c.window.spaceIDs.empty()) unplaced.push_back(id);
    }
    for (const auto& [id, u] : scan.unlisted) {
        if (u.spaceIDs.empty()) unplaced.push_back(id);
    }
    for (auto& [id, spaces] : querySpaces(unplaced, cid)) {
        if (auto c = scan.candidates.find(id); c != scan.candidates.end()) {
            c->second.window.spaceIDs = std::move(spaces);
        } else {
            scan.unlisted[id].spaceIDs = std::move(spaces);
        }
    }
    return scan;
}

void WindowStore::reconcileWindowsForPID(int32_t pid, std::function<void(WindowStore&, int)> then,
                                         bool rescanHeldBack) {
    scanWindows(pid, [pid, then = std::move(then), rescanHeldBack](WindowStore& self, PIDWindowScan scan) {
        const int withSpace = self.applyReconcile(pid, scan, rescanHeldBack);
        if (then) then(self, withSpace);
    });
}

bool WindowStore::focusOutOfSight(int32_t pid) const {
    // The frontmost application's focus is on a shown desktop: a focus found elsewhere was taken
    // before its window was carried away unannounced.
    if (!focusedWindowID_) return false;
    auto focused = windows_.find(*focusedWindowID_);
    if (focused == windows_.end() || focused->second.pid != pid || focused->second.spaceIDs.empty())
        return false;
    const std::vector<uint64_t> shown = spaces_.getActiveSpaceIDs(platform_.windowServer.mainConnectionID());
    return std::none_of(shown.begin(), shown.end(),
                        [&](uint64_t id) { return focused->second.spaceIDs.contains(id); });
}

bool WindowStore::untrackedFocusGone(int32_t pid) {
    // A focused window the store does not track (a dialog) that closed, or was carried off the
    // shown desktops, without a word has left its application's focus on another window, which
    // nobody announces either.
    if (!focusedWindowID_ || focusOwnerPID_ != pid || windows_.contains(*focusedWindowID_)) return false;
    if (!cgWindowInfo(*focusedWindowID_)) return true;
    const uint32_t connection = platform_.windowServer.mainConnectionID();
    const std::set<uint64_t> desktops = spaces_.spaceIDs(*focusedWindowID_, connection);
    const std::vector<uint64_t> shown = spaces_.getActiveSpaceIDs(connection);
    return !desktops.empty() &&
           std::none_of(shown.begin(), shown.end(), [&](uint64_t id) { return desktops.contains(id); });
}

int WindowStore::applyReconcile(int32_t pid, const PIDWindowScan& scan, bool rescanHeldBack) {
    if (scan.axListRead) noteScanned(pid, scan.asked);
    const bool confirmationRequired = requiresAXConfirmationForLiveAdmission(pid);
    const int withSpace =
        static_cast<int>(std::count_if(scan.candidates.begin(), scan.candidates.end(),
                                       [](const auto& c) { return !c.second.window.spaceIDs.empty(); }));
    bool changed = false;
    bool heldBack = false;
    bool cameOrWent = false;

    for (const auto& [id, candidate] : scan.candidates) {
        const TrackedWindow& found = candidate.window;
        if (auto it = windows_.find(id); it != windows_.end()) {
            TrackedWindow& w = it->second;
            if (w.windowTitle != found.windowTitle && takesTitle(id, candidate.titleAsOf)) {
                noteChange(id, StoreChange::retitled);
                w.windowTitle = found.windowTitle;
                changed = true;
            }
            if (w.frame != found.frame) {
                noteChange(id, StoreChange::moved);
                w.frame = found.frame;
                changed = true;
            }
            if (!found.spaceIDs.empty() && w.spaceIDs != found.spaceIDs) {
                noteChange(id, StoreChange::desktopsChanged);
                w.spaceIDs = found.spaceIDs;
                // Carried to or from a shown desktop unannounced, it may have taken or left the
                // focus as surely as a window that came or went.
                changed = cameOrWent = true;
            }
            // Minimised or brought back without a word (it came into sight unobserved): the list
            // tells, unless a notice since has told later.
            if (candidate.minimizedAsOf && takeMinimized(w, found.isMinimized, *candidate.minimizedAsOf))
                changed = true;
            reconcileStateByWindowID_[id] = ReconcileState::active();
        } else if (found.spaceIDs.empty() || broughtBackSinceListed(id, candidate)) {
            continue;
        } else if (candidate.isAXConfirmed || !confirmationRequired) {
            putWindow(id, found);
            noteChange(id, StoreChange::added);
            reconcileStateByWindowID_[id] = ReconcileState::active();
            titleAsOf_[id] = candidate.titleAsOf;
            changed = true;
            cameOrWent = true;
        } else {
            heldBack = true;
        }
    }

    noteOnlyMinimized(scan);
    std::set<uint32_t> collected = trackedWindowIDs(pid);
    if (!scan.ownerIsDockEligible) {
        for (uint32_t id : collected) forgetWindow(id);
        if (!collected.empty()) publish();
        return withSpace;
    }

    const auto app = platform_.workspace.runningApplication(pid);
    const bool alive = app && !app->isTerminated;
    const double now = platform_.runtime.now();
    // Out of its application's sight, a window is as the window server tells: its name is its title.
    for (const auto& [id, u] : scan.unlisted) {
        auto it = windows_.find(id);
        if (it == windows_.end()) continue;
        TrackedWindow& w = it->second;
        if (u.name && takesTitle(id, scan.unlistedAsOf) && w.windowTitle != *u.name) {
            noteChange(id, StoreChange::retitled);
            w.windowTitle = *u.name;
            changed = true;
        }
        if (w.frame != u.frame) {
            noteChange(id, StoreChange::moved);
            w.frame = u.frame;
            changed = true;
        }
        if (!u.spaceIDs.empty() && w.spaceIDs != u.spaceIDs) {
            noteChange(id, StoreChange::desktopsChanged);
            w.spaceIDs = u.spaceIDs;
            changed = true;
        }
    }
    // A window first taken on the window list's word (a dialog out of its application's sight)
    // goes as soon as its application's list rules it out.
    std::erase_if(collected, [&](uint32_t id) {
        if (!scan.axIneligibleWindowIDs.contains(id)) return false;
        forgetWindow(id);
        changed = cameOrWent = true;
        return true;
    });
    if (alive && !scan.windowListReadable) {
        // A window list that could not be read proves nothing about a live process. One that was
        // read without the process's windows does: its last window may have closed unannounced.
        for (uint32_t id : collected) reconcileStateByWindowID_[id] = ReconcileState::active();
    } else {
        for (uint32_t id : collected) {
            const bool present =
                scan.layerZeroWindowIDs.contains(id) && !scan.axRejectedWindowIDs.contains(id);
            if (present) {
                reconcileStateByWindowID_[id] = ReconcileState::active();
                continue;
            }
            if (!alive) {
                forgetWindow(id);
                changed = true;
                continue;
            }
            ReconcileState next = ReconcileState::missing(now, 1);
            if (auto it = reconcileStateByWindowID_.find(id);
                it != reconcileStateByWindowID_.end() && !it->second.isActive())
                next = ReconcileState::missing(it->second.firstMissingAt, it->second.misses + 1);
            reconcileStateByWindowID_[id] = next;
            if (next.misses >= kMissesBeforeRemoval && now - next.firstMissingAt >= kMissingGracePeriod) {
                forgetWindow(id);
                changed = cameOrWent = true;
            } else {
                scheduleMissingRecheck(pid);
            }
        }
    }

    if (changed) publish();
    if (alive && (cameOrWent || focusOutOfSight(pid) || untrackedFocusGone(pid)))
        askFocusAfterUnannouncedChange(pid);
    if (heldBack && rescanHeldBack) scheduleDeferredScan(pid);
    // Without their own notifications they would close, minimise or retitle unannounced.
    if (scan.axListRead && observerAttachedPIDs_.contains(pid) && onUnannouncedWindows) {
        if (const auto unobserved = unobservedWindows(pid, scan); !unobserved.empty())
            onUnannouncedWindows(pid, unobserved);
    }
    return withSpace;
}

std::map<uint32_t, AXElement> WindowStore::unobservedWindows(int32_t pid, const PIDWindowScan& scan) const {
    // A refresh that answered while the scan was read may have registered some since.
    auto known = listedByPID_.find(pid);
    auto isKnown = [&](uint32_t id) { return known != listedByPID_.end() && known->second.contains(id); };
    std::map<uint32_t, AXElement> unobserved;
    for (const auto& [id, element] : scan.listedUnobserved) {
        if (!isKnown(id)) unobserved.emplace(id, element);
    }
    for (uint32_t id : trackedWindowIDs(pid)) {
        if (isKnown(id)) continue;
        if (auto element = elementOf(id)) unobserved.emplace(id, *element);
    }
    return unobserved;
}

}  // namespace qv
