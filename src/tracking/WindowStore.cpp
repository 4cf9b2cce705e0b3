/*
 * Keeps the store of tracked windows in step with the window server and each application's
 * Accessibility answers. populate reads the window list and the per-Space listing once, asks each
 * eligible owner for its window list, admits entries in window-list order, reads titles and fills
 * in Spaces for minimised windows. It then replaces the store and resolves focus before
 * publishing. Changes for one process are sequenced: inOrder holds a change while questions asked
 * earlier are outstanding, and answered releases it through applyHeldChanges, dropping any whose
 * process has ended since. A process that stops answering is rescanned on a timer until it answers
 * again.
 */
#include "tracking/WindowStore.h"

#include <algorithm>

#include "tracking/ListedWindow.h"
#include "tracking/WindowAdmission.h"

namespace qv {

namespace {

// Passed as the Space mask to copySpacesForWindows in querySpaces.
constexpr int32_t kAllSpacesMask = 7;

// A window-list entry that passes the start-up scan's window-list tests.
std::optional<ListedWindow> passesStartUpTests(const CGWindowInfo& info,
                                               const std::unordered_set<int32_t>& eligible) {
    auto windowID = info.windowID();
    // An entry without a window id is never listed.
    if (!windowID) return std::nullopt;
    // The same fixed tests each time, so admit can run this again over the entries and find the
    // ones populate took the pids from.
    return listedWindow(*windowID, info, eligible, kFirstLookListTests);
}

}  // namespace

std::shared_ptr<WindowStore> WindowStore::create(Platform& platform) {
    // Built only as a shared_ptr: recheckUnanswered relies on weak_from_this for its timer.
    return std::make_shared<WindowStore>(Token{}, platform);
}

WindowStore::WindowStore(Token, Platform& platform)
    : platform_(platform), axGetWindow_(lookUpAXGetWindow(platform.accessibility)), spaces_(platform) {}

WindowStore::~WindowStore() {
    // Cancels the cross-screen refresh and each per-process lifecycle and missing-window recheck
    // still scheduled.
    if (pendingCrossScreenRefresh_) pendingCrossScreenRefresh_->cancel();
    for (const auto& [pid, item] : lifecycleWorkByPID_) item->cancel();
    for (const auto& [pid, item] : missingRecheckByPID_) item->cancel();
}

const char* WindowStore::rawValue(PIDLifecyclePhase phase) {
    switch (phase) {
        case PIDLifecyclePhase::launching:
            return "launching";
        case PIDLifecyclePhase::runningUnobserved:
            return "runningUnobserved";
        case PIDLifecyclePhase::runningObserved:
            return "runningObserved";
    }
    return "";
}

std::set<int32_t> WindowStore::trackedPIDs() const {
    std::set<int32_t> pids;
    // A process with several windows appears once.
    for (const auto& [id, w] : windows_) pids.insert(w.pid);
    return pids;
}

// --- Population and Spaces ---

WindowStore::WindowSpacesMap WindowStore::buildWindowSpacesMap(uint32_t connectionID,
                                                               const std::unordered_set<uint32_t>* only) {
    // For callers that do not ask whether every Space was listed; the flag is dropped.
    bool complete = true;
    return buildWindowSpacesMap(connectionID, complete, only);
}

WindowStore::WindowSpacesMap WindowStore::buildWindowSpacesMap(uint32_t connectionID, bool& complete,
                                                               const std::unordered_set<uint32_t>* only) {
    WindowSpacesMap map;
    // 512 is only a starting capacity when no filter is given; the map grows past it.
    map.reserve(only ? only->size() : 512);
    // Within a SpaceListingScope every caller reads this same listing rather than asking again.
    const auto spaces = spaces_.sharedSpaces(connectionID);
    // Every display has at least one Space, so an empty list means the listing failed.
    complete = !spaces->empty();
    for (const SpaceWindows::SpaceInfo& space : *spaces) {
        const auto ids = spaces_.windowsOnSpace(space.spaceID, connectionID);
        // A Space whose listing fails is skipped and the map marked incomplete, so its windows
        // look as if they were on no Space.
        if (!ids) {
            complete = false;
            continue;
        }
        for (uint32_t id : *ids) {
            // A window on several Spaces gets each; one named twice on a Space is held once by the
            // set.
            if (!only || only->contains(id)) map[id].insert(space.spaceID);
        }
    }
    return map;
}

std::map<uint32_t, std::set<uint64_t>> WindowStore::querySpaces(const std::vector<uint32_t>& windowIDs,
                                                                uint32_t connectionID) {
    std::map<uint32_t, std::set<uint64_t>> out;
    for (uint32_t id : windowIDs) {
        // One window per request, so a failed answer loses only that window.
        auto answer = platform_.windowServer.copySpacesForWindows(connectionID, kAllSpacesMask,
                                                                  numberArray(std::vector{id}));
        auto numbers = answer ? answer->asNumberArray() : std::nullopt;
        if (!numbers) continue;
        std::set<uint64_t> spaces;
        for (const NumberObject& n : *numbers) spaces.insert(n.uint64Value());
        // A window with no Space is left out rather than mapped to an empty set, so contains()
        // means at least one Space.
        if (!spaces.empty()) out[id] = std::move(spaces);
    }
    return out;
}

std::vector<uint32_t> uniquePreservingOrder(const std::vector<uint32_t>& windowIDs) {
    std::vector<uint32_t> out;
    std::set<uint32_t> seen;
    for (uint32_t id : windowIDs) {
        // Keeps first occurrences in order: {5, 3, 5, 7, 3} gives {5, 3, 7}.
        if (seen.insert(id).second) out.push_back(id);
    }
    return out;
}

void WindowStore::populate(std::function<void()> done) {
    // What the window server says is read once, now; the answers of the applications come later.
    struct Pass {
        std::unordered_set<int32_t> eligible;
        uint32_t connectionID = 0;
        WindowSpacesMap windowSpaces;
        std::vector<CGWindowInfo> entries;
        std::map<int32_t, uint64_t> endsAtStart;
        std::map<uint32_t, TrackedWindow> newWindows;
        std::set<int32_t> pidsToScan;
        std::function<void()> done;
    };
    // Shared by every later stage, which runs after askEach or readTitles answers, long after
    // populate has returned.
    auto pass = std::make_shared<Pass>();
    WindowServer& ws = platform_.windowServer;
    pass->eligible = dockEligibleOwnerPIDs(platform_.workspace);
    pass->connectionID = ws.mainConnectionID();
    // Read before any application is asked, so the Spaces describe the same moment as the window
    // list.
    pass->windowSpaces = buildWindowSpacesMap(pass->connectionID);
    // A window list that cannot be read yields no entries, so install replaces the store with an
    // empty one.
    pass->entries = windowInfoList(ws.copyWindowList(windowlist::kOptionExcludeDesktopElements, 0))
                        .value_or(std::vector<CGWindowInfo>{});
    pass->done = std::move(done);

    // Each application with a window that passes the window-list tests is asked for its list once.
    std::set<int32_t> pids;
    for (const CGWindowInfo& info : pass->entries) {
        if (auto listed = passesStartUpTests(info, pass->eligible)) pids.insert(listed->pid);
    }
    // Each process's end marker is taken now, so install can tell which processes ended while the
    // scan waited.
    for (int32_t pid : pids) pass->endsAtStart[pid] = endsOf(pid);

    // Publishes and rescans once the windows are in and the focus is resolved.
    auto finish = [pass](WindowStore& self) {
        self.publish();
        // Processes whose windows could not be confirmed this pass get a deferred scan.
        for (int32_t pid : pass->pidsToScan) self.scheduleDeferredScan(pid);
        if (pass->done) pass->done();
    };

    // The titles are in: the windows replace the store's.
    auto install = [pass, finish](WindowStore& self, Titles titles) {
        for (auto& [pid, byID] : titles) {
            for (auto& [id, title] : byID) {
                // A title counts only for a window admitted under that same pid; a nullopt title
                // leaves the window name in place.
                auto it = pass->newWindows.find(id);
                // An empty title read live stands.
                if (title && it != pass->newWindows.end() && it->second.pid == pid)
                    it->second.windowTitle = *title;
            }
        }
        // A process that ended while the scan waited keeps nothing.
        std::erase_if(pass->newWindows, [&](const auto& entry) {
            auto start = pass->endsAtStart.find(entry.second.pid);
            // Only processes marked at the start are checked: a marker of 0 at start and 1 now
            // drops all that process's windows.
            return start != pass->endsAtStart.end() && self.endsOf(entry.second.pid) != start->second;
        });
        // The per-Space listing leaves minimised windows out; ask for those one at a time.
        std::vector<uint32_t> unplaced;
        for (const auto& [id, w] : pass->newWindows) {
            // Only minimised windows without a Space from the listing are asked; a window found
            // there keeps its Spaces.
            if (w.isMinimized && w.spaceIDs.empty()) unplaced.push_back(id);
        }
        if (!unplaced.empty()) {
            for (auto& [id, spaces] : self.querySpaces(unplaced, pass->connectionID))
                pass->newWindows[id].spaceIDs = std::move(spaces);
        }
        self.replaceWindows(std::move(pass->newWindows));
        // The store was replaced wholesale, so listeners must look at everything.
        self.unpublished_.anything = true;
        // Reconcile states are rebuilt for the new windows only, each starting active.
        self.reconcileStateByWindowID_.clear();
        for (const auto& [id, w] : self.windows_)
            self.reconcileStateByWindowID_[id] = ReconcileState::active();

        // Publishing waits for the frontmost application's focused window, so the first batch
        // already carries the focus.
        if (auto front = self.platform_.workspace.frontmostApplication()) {
            self.askFocusedWindow(front->processIdentifier, finish);
        } else {
            finish(self);
        }
    };

    // Every list is in: the windows are admitted in the window list's order.
    auto admit = [pass, install](WindowStore& self, std::map<int32_t, AXWindowList> lists) {
        for (const auto& [pid, list] : lists) self.rememberElements(pid, list);
        TitleReads titleReads;
        // Walked in window-list order, so admission follows it.
        for (const CGWindowInfo& info : pass->entries) {
            auto listed = passesStartUpTests(info, pass->eligible);
            if (!listed) continue;
            auto axList = lists.find(listed->pid);
            if (axList == lists.end()) continue;  // the process ended meanwhile
            const uint32_t windowID = listed->windowID;
            const int32_t pid = listed->pid;
            const AXWindowMetadataMap& metadata = axList->second.metadataByID;
            const bool hasAXWindowList = axList->second.hasList;
            // True when the process already has an observer attached or windows in the store.
            const bool confirmationRequired = self.requiresAXConfirmationForLiveAdmission(pid);

            // Without a list, or an answer, to confirm it, a child window (a sheet, a drawer) would
            // pass as a window.
            auto isChildWindow = [&] {
                // Asks the window server, and only in the cases where no Accessibility answer
                // confirms the window.
                return self.spaces_.parentWindowIDs({windowID}, pass->connectionID).contains(windowID);
            };
            switch (cgWindowAXAdmission(windowID, metadata, hasAXWindowList).kind) {
                case CGWindowAXAdmission::Case::admitted:
                    // Admitted only because no list was read: the window server's parent check is
                    // all that can keep a child window out.
                    if (!hasAXWindowList && isChildWindow()) continue;
                    break;
                case CGWindowAXAdmission::Case::rejected:
                    continue;
                case CGWindowAXAdmission::Case::missing:
                    // The process is rescanned later; the window is taken now only if no
                    // confirmation is required and the tentative check gives no reason.
                    pass->pidsToScan.insert(pid);
                    if (confirmationRequired) continue;
                    // Any returned reason rejects; nullopt admits.
                    if (self.tentativeBootstrapRejection(windowID, pass->windowSpaces, pass->connectionID))
                        continue;
                    break;
                case CGWindowAXAdmission::Case::unanswered:
                    pass->pidsToScan.insert(pid);  // a later scan asks again
                    // Unlike a missing window, an unanswered one skips the Space check but still
                    // excludes child windows.
                    if (confirmationRequired || isChildWindow()) continue;
                    break;
            }

            TrackedWindow w = trackedWindowOf(*listed, info, self.platform_.workspace.runningApplication(pid),
                                              AppNameFallback::unknown);
            // The title is read live from the window's element; the window name stands in when
            // that gives none.
            if (auto element = describeFromList(w, axList->second, ListedTitle::readLive))
                titleReads[pid][windowID] = *element;
            // Spaces from the per-Space listing; minimised windows get theirs in install.
            if (auto s = pass->windowSpaces.find(windowID); s != pass->windowSpaces.end())
                w.spaceIDs = s->second;
            pass->newWindows[windowID] = std::move(w);
        }
        // Titles are read only for admitted windows whose element was found.
        self.readTitles(std::move(titleReads), install);
    };

    askEach<AXWindowList>(
        pids,
        [](int32_t pid) {
            return [pid](const WindowStoreRequests& reads) { return reads.readWindowList(pid); };
        },
        admit);
}

void WindowStore::readTitles(TitleReads reads, std::function<void(WindowStore&, Titles)> then,
                             Urgency urgency) {
    // Each process is asked once, with every element gathered for it.
    std::set<int32_t> pids;
    for (const auto& [pid, elements] : reads) pids.insert(pid);
    // Shared so each per-process request takes only its own elements instead of copying the whole
    // map into every closure.
    auto shared = std::make_shared<const TitleReads>(std::move(reads));
    askEach<std::map<uint32_t, std::optional<std::string>>>(
        pids,
        [shared](int32_t pid) {
            // at() finds its key: pids was built from this same map's keys.
            return [elements = shared->at(pid)](const WindowStoreRequests& reads) {
                return reads.readTitles(elements);
            };
        },
        std::move(then), urgency);
}

// --- Admission ---

bool WindowStore::requiresAXConfirmationForLiveAdmission(int32_t pid) const {
    // A process with an observer attached is already watched, so the window list's word alone is
    // not enough.
    if (observerAttachedPIDs_.contains(pid)) return true;
    // With the index built this is a lookup; otherwise every window is scanned.
    if (windowsIndexed_) return windowIDsByPID_.contains(pid);
    return std::any_of(windows_.begin(), windows_.end(),
                       [&](const auto& entry) { return entry.second.pid == pid; });
}

std::optional<std::string> WindowStore::tentativeBootstrapRejection(uint32_t windowID,
                                                                    const WindowSpacesMap& windowSpaces,
                                                                    uint32_t connectionID) {
    // Where child windows are not filtered, nothing is rejected tentatively.
    if (!spaces_.filtersChildWindows()) return std::nullopt;
    auto parents = spaces_.parentWindowIDs({windowID}, connectionID);
    if (auto it = parents.find(windowID); it != parents.end()) {
        return "child-window parent=" + std::to_string(it->second);
    }
    // On some Space in the shared listing: kept.
    if (auto it = windowSpaces.find(windowID); it != windowSpaces.end() && !it->second.empty())
        return std::nullopt;
    // Absent from the listing, as minimised windows are, so its Spaces are asked directly; none
    // from either source rejects it.
    if (querySpaces({windowID}, connectionID).contains(windowID)) return std::nullopt;
    return "no-space-assignment";
}

bool WindowStore::takeListedFacts(const std::map<int32_t, AXWindowList>& lists, uint64_t asked,
                                  const std::vector<std::pair<uint32_t, std::string>>& names) {
    bool changed = false;
    std::vector<uint32_t> ruledOut;
    // Names taken from the window list carry a fresh mark; takesTitle refuses a title marked
    // earlier than the newest one taken for that window.
    const uint64_t named = markNow();
    for (auto& [id, w] : windows_) {
        auto list = lists.find(w.pid);
        // A process without a readable list tells nothing about its windows.
        if (list == lists.end() || !list->second.hasList) continue;
        auto m = list->second.metadataByID.find(id);
        if (m == list->second.metadataByID.end()) {
            // names must be sorted by window id for this binary search.
            auto name = std::lower_bound(names.begin(), names.end(), id,
                                         [](const auto& entry, uint32_t key) { return entry.first < key; });
            if (name != names.end() && name->first == id && w.windowTitle != name->second &&
                takesTitle(id, named)) {
                noteChange(id, StoreChange::retitled);
                w.windowTitle = name->second;
                changed = true;
            }
            continue;
        }
        // Taken on the window list's word (out of its application's sight), now ruled out.
        if (cgWindowAXAdmission(id, list->second.metadataByID, true).kind ==
            CGWindowAXAdmission::Case::rejected) {
            ruledOut.push_back(id);
            continue;
        }
        // Taken on the window list's word, a dialog shows here first whether the bar shows it
        // only while minimised: brought back, it is looked at again.
        if (!m->second.unanswered) {
            if (isDockEligibleOnlyMinimized(m->second)) {
                onlyMinimized_.insert(id);
            } else {
                onlyMinimized_.erase(id);
            }
        }
        // Titles from the lists count as of when they were asked, so a newer title already taken
        // wins.
        if (m->second.title && takesTitle(id, asked) && w.windowTitle != *m->second.title) {
            noteChange(id, StoreChange::retitled);
            w.windowTitle = *m->second.title;
            changed = true;
        }
        // Only a known minimised state is applied, and takeMinimized decides by asked whether it
        // is newer.
        if (m->second.isMinimized && takeMinimized(w, *m->second.isMinimized, asked)) changed = true;
    }
    for (uint32_t id : ruledOut) {
        // A dialog brought back goes here when its notice comes later: a scan whose list predates
        // these lists must not take it back minimised.
        const uint64_t known = std::max(asked, minimizedAsOf_[id]);
        forgetWindow(id);
        minimizedAsOf_[id] = known;
    }
    // A forgotten window is a change even when nothing else changed.
    return changed || !ruledOut.empty();
}

std::optional<CGWindowInfo> WindowStore::cgWindowInfo(uint32_t windowID) {
    auto entries =
        windowInfoList(platform_.windowServer.createDescriptionFromArray(numberArray(std::vector{windowID})));
    // A window the server does not describe yields nothing; only the first description is used.
    if (!entries || entries->empty()) return std::nullopt;
    return entries->front();
}

// --- Asking applications ---

uint64_t WindowStore::endsOf(int32_t pid) const {
    auto it = endsByPID_.find(pid);
    // A process never seen ending has marker 0.
    return it == endsByPID_.end() ? 0 : it->second;
}

void WindowStore::answered(int32_t pid, uint64_t asked, const Hearing& heard) {
    // The answered question leaves the pending set first, so changes that waited only for it can
    // now apply.
    if (auto it = pendingByPID_.find(pid); it != pendingByPID_.end()) it->second.asked.erase(asked);
    applyHeldChanges(pid);
    auto app = platform_.workspace.runningApplication(pid);
    if (!app || app->isTerminated) return;  // a process that is gone answers nothing, hung or not
    // Any unanswered read starts one recheck timer per process; an answer with nothing unanswered
    // later clears it through heardAgain.
    if (heard.unanswered > 0) {
        if (!unansweredPIDs_.contains(pid)) recheckUnanswered(pid);
    } else if (heard.answered > 0 && unansweredPIDs_.erase(pid)) {
        heardAgain(pid);
    }
}

void WindowStore::handleRefreshUnanswered(int32_t pid) {
    auto app = platform_.workspace.runningApplication(pid);
    // Starts a recheck only for a live process that is not already being rechecked.
    if (!app || app->isTerminated || unansweredPIDs_.contains(pid)) return;
    recheckUnanswered(pid);
}

void WindowStore::heardAgain(int32_t pid) {
    behind_->set(pid, false);
    // What it did not announce meanwhile is lost.
    scheduleDeferredScan(pid);
    // A process with lifecycle work gets its next tick soon after it answers again.
    if (lifecycleByPID_.contains(pid)) scheduleLifecycleTick(pid, kActivityTickDelay);
    if (onAnswersAgain) onAnswersAgain(pid);
}

void WindowStore::recheckUnanswered(int32_t pid) {
    // Nothing else may ask it again: it is rescanned now and then until it answers.
    std::weak_ptr<WindowStore> weak = weak_from_this();
    // The timer stored here marks the process as unanswered; through the weak pointer a firing
    // after the store is gone does nothing.
    unansweredPIDs_[pid].timer = platform_.runtime.mainQueue()->scheduleTimer(
        kUnansweredRecheckInterval, kUnansweredRecheckInterval, 0, [weak, pid] {
            auto self = weak.lock();
            if (!self) return;
            auto recheck = self->unansweredPIDs_.find(pid);
            // A scan already under way is not doubled; its completion clears scanning.
            if (recheck == self->unansweredPIDs_.end() || recheck->second.scanning) return;
            recheck->second.scanning = true;
            self->reconcileWindowsForPID(
                pid,
                [pid](WindowStore& self, int) {
                    if (auto it = self.unansweredPIDs_.find(pid); it != self.unansweredPIDs_.end())
                        it->second.scanning = false;
                },
                false);
        });
}

void WindowStore::inOrder(int32_t pid, Then apply) {
    auto pending = pendingByPID_.find(pid);
    // With no question outstanding for the process, the change applies at once.
    if (pending == pendingByPID_.end()) {
        apply(*this);
        return;
    }
    // Every question still unanswered was asked before this change; it waits for their answers.
    pending->second.held.push_back({asked_, endsOf(pid), std::move(apply)});
}

void WindowStore::applyHeldChanges(int32_t pid) {
    while (true) {
        auto it = pendingByPID_.find(pid);
        if (it == pendingByPID_.end()) return;
        PendingAnswers& pending = it->second;
        if (pending.held.empty()) {
            // The entry goes only when nothing is held and nothing is asked.
            if (pending.asked.empty()) pendingByPID_.erase(it);
            return;
        }
        // The front change waits while the earliest outstanding question is at or before its mark:
        // with asked {3, 7} and a mark of 5 it waits for 3, then applies though 7 is pending.
        if (!pending.asked.empty() && *pending.asked.begin() <= pending.held.front().after) return;
        HeldChange change = std::move(pending.held.front());
        pending.held.pop_front();
        // What was asked of the process before it ended no longer applies, nor what waited for it.
        if (change.ends == endsOf(pid)) change.apply(*this);
    }
}

void WindowStore::publish() {
    // Compared with the last published focus, so a focus that changed and changed back between
    // publishes is not reported.
    if (focusedWindowID_ != publishedFocus_) {
        unpublished_.focus = true;
        publishedFocus_ = focusedWindowID_;
    }
    // A listener may change the store again: that batch is told on its own.
    const StoreChange change = std::exchange(unpublished_, {});
    changes.emit(change);
}

bool WindowStore::takesTitle(uint32_t windowID, uint64_t asOf) {
    uint64_t& applied = titleAsOf_[windowID];
    // A window's first title is taken at any mark, since a new entry starts at 0; an equal mark is
    // also taken.
    if (asOf < applied) return false;
    applied = asOf;
    return true;
}

}  // namespace qv
