// The window server's order of windows: a window attached to another (a sheet, a dialog, a
// palette) stays above it, and the two come forward together.
#include <algorithm>
#include <functional>
#include <set>

#include "sim/SimAccessibility.h"
#include "sim/SimDesktop.h"

namespace qv {

namespace {

// The higher layer first, then the one nearer the front; ties, which a fresh z for every window
// leaves none of, in id order.
bool deeperFirst(const SimWindow* a, const SimWindow* b) {
    if (a->layer != b->layer) return a->layer > b->layer;
    if (a->z != b->z) return a->z > b->z;
    return a->id < b->id;
}

}  // namespace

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
    // A raise changes the order alone: the order kept, when it held, is brought up to date in place.
    const bool orderHeld = listOrder_.windowsVersion == windowsVersion_;
    for (SimWindow* w : order) {
        WindowsFromFront& fromFront = windowsFromFrontByOwner_[w->ownerPID];
        fromFront.erase({-w->z, w->id});
        w->z = nextZ_++;
        fromFront[{-w->z, w->id}] = w;
    }
    windowsChanged();
    if (orderHeld) bringForwardInListOrder(order);
    asked->broughtForward = asked->z;
    accessibility_->windowRaised(*asked);
}

void SimDesktop::bringForwardInListOrder(const std::vector<SimWindow*>& raised) {
    // The raised windows, nearer the front than any other now, go first among their layer's, the
    // last raised first, in the whole order and in their desktops': it holds without ordering
    // every window again.
    auto bringForward = [](std::vector<const SimWindow*>& listed, const SimWindow* w) {
        std::erase(listed, w);
        auto at = std::partition_point(listed.begin(), listed.end(),
                                       [&](const SimWindow* other) { return other->layer > w->layer; });
        listed.insert(at, w);
    };
    ListOrder& order = listOrder_;
    for (const SimWindow* w : raised) {
        bringForward(order.all, w);
        for (uint64_t s : w->spaces) bringForward(order.bySpace[s], w);
    }
    order.windowsVersion = windowsVersion_;
}

void SimDesktop::setWindowLooks(uint32_t windowID, Rect frame, int32_t layer, float alpha,
                                std::string title) {
    std::lock_guard lock(world_);
    auto it = windows_.find(windowID);
    if (it == windows_.end()) return;
    SimWindow& w = it->second;
    // The frame, the alpha and the title leave the order as it is; a new layer does not.
    if (w.layer != layer) windowsChanged();
    w.frame = frame;
    w.layer = layer;
    w.alpha = alpha;
    w.title = std::move(title);
}

void SimDesktop::setWindowOrderedIn(uint32_t windowID, bool orderedIn) {
    // Whether a window is on screen is found as the windows are listed: the order kept holds.
    std::lock_guard lock(world_);
    if (auto it = windows_.find(windowID); it != windows_.end()) it->second.orderedIn = orderedIn;
}

const SimDesktop::ListOrder& SimDesktop::listOrder() const {
    std::lock_guard lock(world_);
    ListOrder& order = listOrder_;
    if (order.windowsVersion == windowsVersion_) return order;
    order.all.clear();
    order.all.reserve(windows_.size());
    for (const auto& [id, w] : windows_) order.all.push_back(&w);
    std::sort(order.all.begin(), order.all.end(), deeperFirst);
    // A desktop's windows in the same order. The lists keep their room: most changes leave every
    // desktop's count as it was; those of desktops gone go now and then.
    for (auto& [space, listed] : order.bySpace) listed.clear();
    if (order.bySpace.size() > 2 * spaces_.size() + 64)
        std::erase_if(order.bySpace, [&](const auto& kv) { return !spaces_.contains(kv.first); });
    for (const SimWindow* w : order.all) {
        for (uint64_t s : w->spaces) order.bySpace[s].push_back(w);
    }
    order.windowsVersion = windowsVersion_;
    return order;
}

std::vector<const SimWindow*> SimDesktop::windowsInListOrder(size_t* onScreenCount) const {
    std::lock_guard lock(world_);
    const ListOrder& order = listOrder();
    // The on-screen windows are among the few on the shown desktops, in the same order: the others
    // follow them as they stand, met again past the on-screen ones in turn.
    std::vector<const SimWindow*> out = onScreenWindowsInListOrder();
    const size_t shown = out.size();
    if (onScreenCount) *onScreenCount = shown;
    out.reserve(order.all.size());
    for (size_t i = 0, j = 0; i < order.all.size(); ++i) {
        if (j < shown && order.all[i] == out[j])
            ++j;
        else
            out.push_back(order.all[i]);
    }
    return out;
}

std::vector<const SimWindow*> SimDesktop::onScreenWindowsInListOrder() const {
    return onScreenWindowsWhere([](const SimWindow&) { return true; });
}

std::vector<const SimWindow*> SimDesktop::onScreenWindowsAt(Point p) const {
    return onScreenWindowsWhere([&](const SimWindow& w) { return w.frame.contains(p); });
}

std::vector<const SimWindow*> SimDesktop::onScreenWindowsWhere(
    const std::function<bool(const SimWindow&)>& keep) const {
    std::lock_guard lock(world_);
    // Only a window on a shown desktop can be on screen.
    std::vector<const SimWindow*> out = windowsOnShownDesktops();
    std::erase_if(out, [&](const SimWindow* w) { return !keep(*w) || !isOnScreen(*w); });
    return out;
}

std::vector<const SimWindow*> SimDesktop::windowsOnShownDesktops() const {
    std::lock_guard lock(world_);
    const ListOrder& order = listOrder();
    std::vector<const SimWindow*> shown;
    for (const SimDisplay& d : displays_) {
        if (auto it = order.bySpace.find(d.activeSpace); it != order.bySpace.end())
            shown.insert(shown.end(), it->second.begin(), it->second.end());
    }
    // Each display's are by depth already; those of several are merged, each window once.
    if (displays_.size() > 1) {
        std::sort(shown.begin(), shown.end(), deeperFirst);
        shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
    }
    return shown;
}

std::vector<const SimWindow*> SimDesktop::windowsOnSpaceInListOrder(uint64_t spaceID) const {
    std::lock_guard lock(world_);
    const ListOrder& order = listOrder();
    auto it = order.bySpace.find(spaceID);
    if (it == order.bySpace.end()) return {};
    const std::vector<const SimWindow*>& listed = it->second;
    // Most desktops hold a window or none: nothing to order.
    if (listed.size() <= 1) return listed;
    // Already by depth: the on-screen windows go first, then the others as they stand, met again
    // past the on-screen ones in turn.
    std::vector<const SimWindow*> out;
    out.reserve(listed.size());
    for (const SimWindow* w : listed) {
        if (isOnScreen(*w)) out.push_back(w);
    }
    const size_t shown = out.size();
    for (size_t i = 0, j = 0; i < listed.size(); ++i) {
        if (j < shown && listed[i] == out[j])
            ++j;
        else
            out.push_back(listed[i]);
    }
    return out;
}

}  // namespace qv
