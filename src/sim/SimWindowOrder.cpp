// The window server's order of windows: a window attached to another (a sheet, a dialog, a
// palette) stays above it, and the two come forward together.
#include <algorithm>
#include <set>

#include "sim/SimAccessibility.h"
#include "sim/SimDesktop.h"

namespace qv {

const SimWindow* SimDesktop::familyRoot(const SimWindow& w) const {
    std::lock_guard lock(world_);
    const SimWindow* root = &w;
    // Bounded, so that parents given in a loop end somewhere.
    for (size_t hops = 0; root->parent && hops < windows_.size(); ++hops) {
        auto parent = windows_.find(root->parent);
        if (parent == windows_.end() || parent->second.ownerPID != w.ownerPID) break;
        root = &parent->second;
    }
    return root;
}

const SimDesktop::ListOrder& SimDesktop::listOrder() const {
    std::lock_guard lock(world_);
    // What orders the windows: the windows themselves, their z (every raise takes new ones), the
    // desktops shown and the applications hidden.
    std::vector<uint64_t> shown;
    for (const SimDisplay& d : displays_) shown.push_back(d.activeSpace);
    std::vector<int32_t> hidden;
    for (const auto& [pid, a] : apps_) {
        if (a.hidden) hidden.push_back(pid);
    }
    ListOrder& order = listOrder_;
    if (order.windowsVersion == windowsVersion_ && order.nextZ == nextZ_ && order.shown == shown &&
        order.hidden == hidden)
        return order;
    // Whether a window is on screen is found once per window, not at every comparison.
    std::vector<std::pair<bool, const SimWindow*>> keyed;
    keyed.reserve(windows_.size());
    for (const auto& [id, w] : windows_) keyed.emplace_back(isOnScreen(w), &w);
    order.onScreen = static_cast<size_t>(
        std::count_if(keyed.begin(), keyed.end(), [](const auto& entry) { return entry.first; }));
    order.all = inListOrder(std::move(keyed));
    // A desktop's windows in the same order: the order sorts every window the same way, the ties
    // by id.
    order.bySpace.clear();
    for (const SimWindow* w : order.all) {
        for (uint64_t s : w->spaces) order.bySpace[s].push_back(w);
    }
    order.windowsVersion = windowsVersion_;
    order.nextZ = nextZ_;
    order.shown = std::move(shown);
    order.hidden = std::move(hidden);
    return order;
}

std::vector<const SimWindow*> SimDesktop::windowsInListOrder(size_t* onScreen) const {
    std::lock_guard lock(world_);
    const ListOrder& order = listOrder();
    if (onScreen) *onScreen = order.onScreen;
    return order.all;
}

std::vector<const SimWindow*> SimDesktop::windowsOnSpaceInListOrder(uint64_t spaceID) const {
    std::lock_guard lock(world_);
    const ListOrder& order = listOrder();
    auto it = order.bySpace.find(spaceID);
    return it == order.bySpace.end() ? std::vector<const SimWindow*>{} : it->second;
}

std::vector<const SimWindow*> SimDesktop::inListOrder(std::vector<std::pair<bool, const SimWindow*>> keyed) {
    // A desktop's listing is often a window or none: no buffer is taken to order it.
    if (keyed.size() > 1)
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
            if (a.first != b.first) return a.first;
            if (a.second->layer != b.second->layer) return a.second->layer > b.second->layer;
            return a.second->z > b.second->z;
        });
    std::vector<const SimWindow*> out;
    out.reserve(keyed.size());
    for (const auto& [onScreen, w] : keyed) out.push_back(w);
    return out;
}

void SimDesktop::indexWindow(const SimWindow& w) {
    windowsByOwner_[w.ownerPID][w.id] = &w;
    windowsFromFrontByOwner_[w.ownerPID][{-w.z, w.id}] = &w;
    if (w.parent) {
        childIDsByParent_[w.parent].insert(w.id);
        ++attachedByOwner_[w.ownerPID];
    }
}

void SimDesktop::unindexWindow(const SimWindow& w) {
    auto erase = [](auto& index, auto key, auto entry) {
        if (auto it = index.find(key); it != index.end() && it->second.erase(entry) && it->second.empty())
            index.erase(it);
    };
    erase(windowsByOwner_, w.ownerPID, w.id);
    erase(windowsFromFrontByOwner_, w.ownerPID, std::pair{-w.z, w.id});
    if (w.parent) {
        erase(childIDsByParent_, w.parent, w.id);
        if (auto it = attachedByOwner_.find(w.ownerPID); it != attachedByOwner_.end() && --it->second == 0)
            attachedByOwner_.erase(it);
    }
}

const SimDesktop::WindowsFromFront& SimDesktop::windowsOfFromFront(int32_t pid) const {
    static const WindowsFromFront kNone;
    std::lock_guard lock(world_);
    auto it = windowsFromFrontByOwner_.find(pid);
    return it == windowsFromFrontByOwner_.end() ? kNone : it->second;
}

bool SimDesktop::hasAttachedWindows(int32_t pid) const {
    std::lock_guard lock(world_);
    return attachedByOwner_.contains(pid);
}

const std::map<uint32_t, const SimWindow*>& SimDesktop::windowsOf(int32_t pid) const {
    static const std::map<uint32_t, const SimWindow*> kNone;
    std::lock_guard lock(world_);
    auto it = windowsByOwner_.find(pid);
    return it == windowsByOwner_.end() ? kNone : it->second;
}

void SimDesktop::raiseWindow(uint32_t windowID) {
    std::lock_guard lock(world_);
    auto found = windows_.find(windowID);
    if (found == windows_.end()) return;
    // Only the order changes: the new z values tell the order kept of the windows.
    SimWindow* asked = &found->second;
    const uint32_t root = familyRoot(*asked)->id;
    // The family, and the part of it attached to the window asked for: what hangs on them, of
    // the same application.
    auto withAttached = [&](std::set<uint32_t> ids) {
        for (std::vector<uint32_t> next(ids.begin(), ids.end()); !next.empty();) {
            auto children = childIDsByParent_.find(next.back());
            next.pop_back();
            if (children == childIDsByParent_.end()) continue;
            for (uint32_t child : children->second) {
                if (windows_.at(child).ownerPID == asked->ownerPID && ids.insert(child).second)
                    next.push_back(child);
            }
        }
        return ids;
    };
    const std::set<uint32_t> family = withAttached({root}), attached = withAttached({windowID});
    std::vector<SimWindow*> order;
    for (uint32_t id : family) order.push_back(&windows_.at(id));
    // From the bottom: the root, the rest as they stood, the window asked for, what hangs on it.
    const auto rank = [&](const SimWindow* w) {
        if (w->id == root) return 0;
        if (w->id == windowID) return 2;
        return attached.contains(w->id) ? 3 : 1;
    };
    std::stable_sort(order.begin(), order.end(), [&](const SimWindow* a, const SimWindow* b) {
        if (rank(a) != rank(b)) return rank(a) < rank(b);
        return a->z < b->z;
    });
    for (SimWindow* w : order) {
        WindowsFromFront& fromFront = windowsFromFrontByOwner_[w->ownerPID];
        fromFront.erase({-w->z, w->id});
        w->z = nextZ_++;
        fromFront[{-w->z, w->id}] = w;
    }
    asked->broughtForward = asked->z;
    accessibility_->windowRaised(*asked);
}

}  // namespace qv
