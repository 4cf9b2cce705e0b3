// The window store's batch passes over the whole store: the Spaces refresh, the minimised
// resync and the discovery of windows the store lacks.
#include <algorithm>
#include <set>

#include "tracking/ListedWindow.h"
#include "tracking/WindowAdmission.h"
#include "tracking/WindowStore.h"

namespace qv {

void WindowStore::refreshSpaces() {
    // The windows' desktops and the desktops shown come from one listing.
    const SpaceListingScope listing;
    bool complete = true;
    const WindowSpacesMap map = buildWindowSpacesMap(platform_.windowServer.mainConnectionID(), complete);
    // Applications with a window carried to another desktop: one carried to or from a shown
    // desktop may have taken or left its application's focus, which nobody announces.
    std::set<int32_t> carried;
    // Applications with a window carried onto a shown desktop (a desktop removed under it hands it
    // on without a word): their lists hold it now, and its notifications are not registered yet.
    std::set<int32_t> broughtIntoSight;
    const std::vector<uint64_t> shown = spaces_.getActiveSpaceIDs(platform_.windowServer.mainConnectionID());
    auto note = [&](const TrackedWindow& w, const std::set<uint64_t>& now) {
        noteChange(w.windowID, StoreChange::desktopsChanged);
        carried.insert(w.pid);
        if (std::any_of(shown.begin(), shown.end(),
                        [&](uint64_t s) { return now.contains(s) && !w.spaceIDs.contains(s); }))
            broughtIntoSight.insert(w.pid);
    };
    // A listing that could not be read says nothing about where windows are; emptying every
    // window's Spaces would empty every bar until the next refresh.
    if (complete) {
        // The listing leaves minimised windows out, and the store may not know a window is
        // minimised (it was minimised out of its application's sight): a window off the listing is
        // asked for its own Spaces, which follow a desktop removed under it.
        std::vector<uint32_t> unlisted;
        for (auto& [id, w] : windows_) {
            auto it = map.find(id);
            if (it == map.end() || it->second.empty()) {
                unlisted.push_back(id);
            } else if (it->second != w.spaceIDs) {
                note(w, it->second);
                w.spaceIDs = it->second;
            }
        }
        const auto found = querySpaces(unlisted, platform_.windowServer.mainConnectionID());
        for (uint32_t id : unlisted) {
            TrackedWindow& w = windows_.at(id);
            if (auto it = found.find(id); it != found.end()) {
                if (it->second != w.spaceIDs) note(w, it->second);
                w.spaceIDs = it->second;
            } else if (!w.isMinimized) {
                if (!w.spaceIDs.empty()) {
                    noteChange(id, StoreChange::desktopsChanged);
                    carried.insert(w.pid);
                }
                w.spaceIDs.clear();
            }
        }
    }
    if (focusOwnerPID_ && untrackedFocusGone(focusOwnerPID_)) carried.insert(focusOwnerPID_);
    // Called after the desktops or the displays changed, or a window crossed displays.
    unpublished_.desktops = true;
    publish();
    for (int32_t pid : carried) askFocusAfterUnannouncedChange(pid);
    for (int32_t pid : broughtIntoSight) {
        if (observerAttachedPIDs_.contains(pid) && onUnannouncedWindows) onUnannouncedWindows(pid, {});
    }
}

// The passes over the whole store apply each application's answer as it comes, so that one slow
// to answer holds back only its own windows; `done` runs once the last is in.
struct WindowStore::PassJoin {
    size_t waiting = 0;
    int added = 0;
    std::function<void(int)> done;
    void answered(int more) {
        added += more;
        if (--waiting == 0 && done) done(added);
    }
};

void WindowStore::resyncMinimizedWindows(std::function<void()> done) {
    const std::set<int32_t> pids = trackedPIDs();
    if (pids.empty()) {
        if (done) done();
        return;
    }
    auto join = std::make_shared<PassJoin>(PassJoin{pids.size(), 0, [done = std::move(done)](int) {
                                                        if (done) done();
                                                    }});
    const uint64_t asked = markNow();
    for (int32_t pid : pids) {
        askOrHearNothing(
            pid, [pid](const WindowStoreRequests& reads) { return reads.readWindowList(pid); },
            [pid, asked, join](WindowStore& self, std::optional<AXWindowList> list) {
                self.resyncMinimizedOf(pid, list ? &*list : nullptr, asked);
                join->answered(0);
            },
            Urgency::background);
    }
}

void WindowStore::resyncMinimizedOf(int32_t pid, const AXWindowList* list, uint64_t asked) {
    const uint32_t cid = platform_.windowServer.mainConnectionID();
    bool minimizedChanged = false;
    std::vector<uint32_t> requery;
    for (auto& [id, w] : windows_) {
        if (w.pid != pid) continue;
        if (list) {
            const AXWindowMetadataMap& metadata = list->metadataByID;
            if (auto m = metadata.find(id); m != metadata.end() && m->second.isMinimized &&
                                            takeMinimized(w, *m->second.isMinimized, asked))
                minimizedChanged = true;
        }
        if (w.isMinimized && w.spaceIDs.empty()) requery.push_back(id);
    }
    bool spacesChanged = false;
    if (!requery.empty()) {
        for (auto& [id, spaces] : querySpaces(requery, cid)) {
            if (auto it = windows_.find(id); it != windows_.end()) {
                it->second.spaceIDs = std::move(spaces);
                noteChange(id, StoreChange::desktopsChanged);
                spacesChanged = true;
            }
        }
    }
    // A chip's minimised look follows the flag, so a changed flag is published like a Space.
    if (minimizedChanged || spacesChanged) publish();
}

bool WindowStore::followGoneDesktops(const std::map<int32_t, AXWindowList>& lists) {
    const uint32_t cid = platform_.windowServer.mainConnectionID();
    std::optional<std::set<uint64_t>> desktops;
    std::vector<uint32_t> stranded;
    for (const auto& [id, w] : windows_) {
        if (!lists.contains(w.pid) || w.spaceIDs.empty()) continue;
        if (!desktops) {
            desktops.emplace();
            for (const SpaceWindows::SpaceInfo& space : *spaces_.sharedSpaces(cid))
                desktops->insert(space.spaceID);
            // A listing that could not be read proves no desktop gone.
            if (desktops->empty()) return false;
        }
        if (std::any_of(w.spaceIDs.begin(), w.spaceIDs.end(),
                        [&](uint64_t s) { return !desktops->contains(s); }))
            stranded.push_back(id);
    }
    bool changed = false;
    for (auto& [id, spaces] : querySpaces(stranded, cid)) {
        TrackedWindow& w = windows_.at(id);
        if (w.spaceIDs == spaces) continue;
        w.spaceIDs = std::move(spaces);
        noteChange(id, StoreChange::desktopsChanged);
        changed = true;
    }
    return changed;
}

bool WindowStore::followCarriedWindows(const std::map<int32_t, AXWindowList>& lists,
                                       std::optional<WindowSpacesMap>& windowSpaces,
                                       std::set<int32_t>& carried) {
    const uint32_t cid = platform_.windowServer.mainConnectionID();
    bool complete = true;
    for (auto& [id, w] : windows_) {
        if (!lists.contains(w.pid)) continue;
        if (!windowSpaces) {
            windowSpaces = buildWindowSpacesMap(cid, complete);
            // A listing that could not be read whole places no window anew.
            if (!complete) return false;
        }
        // The listing leaves minimised windows out: those stay where the store has them.
        auto it = windowSpaces->find(id);
        if (it == windowSpaces->end() || it->second.empty() || it->second == w.spaceIDs) continue;
        w.spaceIDs = it->second;
        noteChange(id, StoreChange::desktopsChanged);
        carried.insert(w.pid);
    }
    return !carried.empty();
}

void WindowStore::discoverNewWindowsForTrackedPIDs(std::function<void(int)> done, ListApplied applied) {
    std::set<int32_t> pids = trackedPIDs();
    pids.insert(observerAttachedPIDs_.begin(), observerAttachedPIDs_.end());
    if (pids.empty()) {
        if (done) done(0);
        return;
    }
    auto join = std::make_shared<PassJoin>(PassJoin{pids.size(), 0, std::move(done)});
    const uint64_t asked = markNow();
    for (int32_t pid : pids) {
        askOrHearNothing(
            pid, [pid](const WindowStoreRequests& reads) { return reads.readWindowList(pid); },
            [pid, asked, join, applied](WindowStore& self, std::optional<AXWindowList> list) {
                std::map<int32_t, AXWindowList> lists;
                auto listed = std::make_shared<std::map<uint32_t, AXElement>>();
                if (list) {
                    *listed = list->elementsByID;
                    lists.emplace(pid, std::move(*list));
                }
                self.discoverFrom({pid}, lists, asked, [pid, join, applied, listed](int added) {
                    if (applied) applied(pid, *listed);
                    join->answered(added);
                });
            },
            Urgency::background);
    }
}

void WindowStore::discoverFrom(const std::set<int32_t>& pids, const std::map<int32_t, AXWindowList>& lists,
                               uint64_t asked, std::function<void(int)> done) {
    // Its elements reach a window later carried out of the list (to a desktop not shown), as a
    // scan's do.
    for (const auto& [pid, list] : lists) {
        if (!list.hasList) continue;
        noteScanned(pid, asked);
        rememberElements(pid, list);
    }
    WindowServer& ws = platform_.windowServer;
    const uint32_t cid = ws.mainConnectionID();
    // Where windows are is asked only once it is needed: an answering application has windows, or
    // a new one is admitted; a listing per desktop costs what the desktops are.
    std::optional<WindowSpacesMap> windowSpaces;
    const auto list = windowInfoList(ws.copyWindowList(windowlist::kOptionExcludeDesktopElements, 0));
    static const std::vector<CGWindowInfo> kNoEntries;
    const std::vector<CGWindowInfo>& entries = list ? *list : kNoEntries;
    const auto eligible = dockEligibleOwnerPIDs(platform_.workspace);
    // Each entry's window id, read once.
    std::vector<std::optional<uint32_t>> ids;
    ids.reserve(entries.size());
    for (const CGWindowInfo& info : entries) ids.push_back(info.windowID());
    // The names the window server gives tracked windows, for those their application's list lacks
    // (the only ones a name is taken for), by id; of a window listed twice, the later.
    std::vector<std::pair<uint32_t, std::string>> names;
    for (size_t entry = 0; entry < entries.size(); ++entry) {
        if (!ids[entry]) continue;
        auto tracked = windows_.find(*ids[entry]);
        if (tracked == windows_.end()) continue;
        auto list = lists.find(tracked->second.pid);
        if (list == lists.end() || !list->second.hasList || list->second.metadataByID.contains(*ids[entry]))
            continue;
        if (auto name = entries[entry].windowName()) names.emplace_back(*ids[entry], std::move(*name));
    }
    std::stable_sort(names.begin(), names.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    names.erase(names.begin(), std::unique(names.rbegin(), names.rend(), [](const auto& a, const auto& b) {
                                   return a.first == b.first;
                               }).base());
    bool changed = takeListedFacts(lists, asked, names);
    std::set<int32_t> carried;
    {
        // Both read the desktops from one listing.
        const SpaceListingScope listing;
        // The answer may come after a desktop its windows were on went without a word (one not
        // shown is removed unannounced): those follow where the window server has them now.
        if (followGoneDesktops(lists)) changed = true;
        // The answer counts as a fresh look at the application, but a window carried to another
        // desktop since it was asked said nothing: its windows take where the window server has
        // them now.
        if (followCarriedWindows(lists, windowSpaces, carried)) changed = true;
    }
    if (changed) publish();
    for (int32_t pid : carried) askFocusAfterUnannouncedChange(pid);

    auto found = std::make_shared<std::map<uint32_t, TrackedWindow>>();
    std::set<int32_t> pidsToScan;
    // A tracked window the window server no longer lists closed while its application answered,
    // perhaps unannounced (a window of another desktop is observed only once listed there): its
    // process is rescanned, which removes it.
    std::vector<uint32_t> listedIDs;
    listedIDs.reserve(ids.size());
    for (const auto& id : ids) {
        if (id) listedIDs.push_back(*id);
    }
    std::sort(listedIDs.begin(), listedIDs.end());
    for (const auto& [id, w] : windows_) {
        if (list && pids.contains(w.pid) && lists.contains(w.pid) &&
            !std::binary_search(listedIDs.begin(), listedIDs.end(), id))
            pidsToScan.insert(w.pid);
    }
    TitleReads titleReads;
    const AXWindowList noList;
    for (size_t entry = 0; entry < entries.size(); ++entry) {
        const CGWindowInfo& info = entries[entry];
        const auto& id = ids[entry];
        if (!id || windows_.contains(*id)) continue;
        const auto listed = listedWindow(*id, info, eligible, kRescanListTests);
        if (!listed || !pids.contains(listed->pid)) continue;
        const int32_t pid = listed->pid;

        auto ax = lists.find(pid);
        const AXWindowList& axList = ax != lists.end() ? ax->second : noList;
        const bool hasAXWindowList = axList.hasList;
        const auto admission = cgWindowAXAdmission(*id, axList.metadataByID, hasAXWindowList);
        if (admission.kind == CGWindowAXAdmission::Case::rejected) continue;
        if (admission.kind != CGWindowAXAdmission::Case::admitted) {
            pidsToScan.insert(pid);  // missing, or unanswered: a later scan looks again
            continue;
        }

        TrackedWindow w = trackedWindowOf(*listed, info, platform_.workspace.runningApplication(pid),
                                          AppNameFallback::runningApplication);
        const bool confirmationRequired = requiresAXConfirmationForLiveAdmission(pid);
        if (!windowSpaces) windowSpaces = buildWindowSpacesMap(cid);
        if (auto s = windowSpaces->find(*id); s != windowSpaces->end()) w.spaceIDs = s->second;
        if (w.spaceIDs.empty() || (!hasAXWindowList && confirmationRequired)) {
            pidsToScan.insert(pid);
            continue;
        }
        // Without Screen Recording access other applications' windows have no name in the window
        // list: the title comes from Accessibility first.
        if (auto element = describeFromList(w, axList, ListedTitle::taken)) titleReads[pid][*id] = *element;
        (*found)[*id] = std::move(w);
    }

    readTitles(
        std::move(titleReads),
        [found, pidsToScan, done](WindowStore& self, Titles titles) {
            int added = 0;
            std::set<int32_t> gaining;
            for (auto& [id, w] : *found) {
                if (self.windows_.contains(id)) continue;  // tracked meanwhile: left as it is
                if (auto title = titles[w.pid][id]) w.windowTitle = *title;
                gaining.insert(w.pid);
                self.putWindow(id, std::move(w));
                self.noteChange(id, StoreChange::added);
                self.reconcileStateByWindowID_[id] = ReconcileState::active();
                ++added;
            }
            if (added > 0) self.publish();
            for (int32_t pid : gaining) self.askFocusAfterUnannouncedChange(pid);
            for (int32_t pid : pidsToScan) self.scheduleDeferredScan(pid);
            if (done) done(added);
        },
        Urgency::background);
}

}  // namespace qv
