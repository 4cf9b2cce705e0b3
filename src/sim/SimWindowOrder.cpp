// The window server's order of windows: a window attached to another (a sheet, a dialog, a
// palette) stays above it, and the two come forward together.
#include <algorithm>
#include <array>
#include <functional>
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
    const bool depthHeld = depthVersion_ == windowsVersion_ && depthReorders_ == reorders_;
    for (SimWindow* w : order) {
        WindowsFromFront& fromFront = windowsFromFrontByOwner_[w->ownerPID];
        fromFront.erase({-w->z, w->id});
        w->z = nextZ_++;
        fromFront[{-w->z, w->id}] = w;
    }
    ++reorders_;
    if (depthHeld) bringForwardInDepth(order);
    asked->broughtForward = asked->z;
    accessibility_->windowRaised(*asked);
}

void SimDesktop::bringForwardInDepth(const std::vector<SimWindow*>& raised) {
    // The raised windows, nearer the front than any other now, go first among their layer's, the
    // last raised first: the order by depth holds without ordering every window again.
    std::erase_if(byDepth_, [&](const SimWindow* w) {
        return std::find(raised.begin(), raised.end(), w) != raised.end();
    });
    for (const SimWindow* w : raised) {
        auto at = std::partition_point(byDepth_.begin(), byDepth_.end(),
                                       [&](const SimWindow* other) { return other->layer > w->layer; });
        byDepth_.insert(at, w);
    }
    depthReorders_ = reorders_;
}

void SimDesktop::setWindowLooks(uint32_t windowID, Rect frame, int32_t layer, float alpha,
                                std::string title) {
    std::lock_guard lock(world_);
    auto it = windows_.find(windowID);
    if (it == windows_.end()) return;
    SimWindow& w = it->second;
    if (w.layer != layer) ++reorders_;
    w.frame = frame;
    w.layer = layer;
    w.alpha = alpha;
    w.title = std::move(title);
}

void SimDesktop::setWindowOrderedIn(uint32_t windowID, bool orderedIn) {
    std::lock_guard lock(world_);
    if (auto it = windows_.find(windowID); it != windows_.end()) it->second.orderedIn = orderedIn;
}

void SimDesktop::refreshSpaceIndex() const {
    if (indexedVersion_ == windowsVersion_) return;
    // The lists keep their room: most changes leave every desktop's count as it was.
    for (auto& [space, listed] : windowsBySpace_) listed.clear();
    // Those of desktops gone go now and then.
    if (windowsBySpace_.size() > 2 * spaces_.size() + 64)
        std::erase_if(windowsBySpace_, [&](const auto& kv) { return !spaces_.contains(kv.first); });
    for (const auto& [id, w] : windows_) {
        for (uint64_t s : w.spaces) windowsBySpace_[s].push_back(&w);
    }
    indexedVersion_ = windowsVersion_;
}

std::vector<const SimWindow*> SimDesktop::windowsInListOrder(size_t* onScreenCount) const {
    std::lock_guard lock(world_);
    // The windows by depth hold until a window changes or is raised, so that listing them all,
    // which comes several times between two changes, does not order them each time.
    if (depthVersion_ != windowsVersion_ || depthReorders_ != reorders_) {
        byDepth_.clear();
        byDepth_.reserve(windows_.size());
        for (const auto& [id, w] : windows_) byDepth_.push_back(&w);
        std::stable_sort(byDepth_.begin(), byDepth_.end(), [](const SimWindow* a, const SimWindow* b) {
            if (a->layer != b->layer) return a->layer > b->layer;
            return a->z > b->z;
        });
        depthVersion_ = windowsVersion_;
        depthReorders_ = reorders_;
    }
    // The on-screen windows are among the few on the shown desktops; they are looked up by address,
    // so that the others are not read.
    std::vector<const SimWindow*> onScreen = windowsOnShownDesktops();
    std::erase_if(onScreen, [&](const SimWindow* w) { return !isOnScreen(*w); });
    const std::less<const SimWindow*> byAddress;
    std::sort(onScreen.begin(), onScreen.end(), byAddress);
    std::vector<const SimWindow*> out, offScreen;
    out.reserve(byDepth_.size());
    for (const SimWindow* w : byDepth_)
        (std::binary_search(onScreen.begin(), onScreen.end(), w, byAddress) ? out : offScreen).push_back(w);
    if (onScreenCount) *onScreenCount = out.size();
    out.insert(out.end(), offScreen.begin(), offScreen.end());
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
    std::vector<std::pair<bool, const SimWindow*>> keyed;
    for (const SimWindow* w : windowsOnShownDesktops()) {
        if (keep(*w) && isOnScreen(*w)) keyed.emplace_back(true, w);
    }
    return inListOrder(std::move(keyed));
}

std::vector<const SimWindow*> SimDesktop::windowsOnShownDesktops() const {
    std::lock_guard lock(world_);
    refreshSpaceIndex();
    std::vector<const SimWindow*> shown;
    for (const SimDisplay& d : displays_) {
        if (auto it = windowsBySpace_.find(d.activeSpace); it != windowsBySpace_.end())
            shown.insert(shown.end(), it->second.begin(), it->second.end());
    }
    if (displays_.size() > 1) {
        std::sort(shown.begin(), shown.end(),
                  [](const SimWindow* a, const SimWindow* b) { return a->id < b->id; });
        shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
    }
    return shown;
}

std::vector<const SimWindow*> SimDesktop::windowsOnSpaceInListOrder(uint64_t spaceID) const {
    std::lock_guard lock(world_);
    refreshSpaceIndex();
    auto it = windowsBySpace_.find(spaceID);
    if (it == windowsBySpace_.end()) return {};
    const std::vector<const SimWindow*>& listed = it->second;
    // Most desktops hold a window or none: nothing to order.
    if (listed.size() <= 1) return listed;
    // A few are ordered in place; the output is the only buffer taken.
    if (listed.size() <= kFewWindows) {
        std::array<std::pair<bool, const SimWindow*>, kFewWindows> keyed;
        for (size_t i = 0; i < listed.size(); ++i) keyed[i] = {isOnScreen(*listed[i]), listed[i]};
        orderFew(keyed.data(), listed.size());
        std::vector<const SimWindow*> out;
        out.reserve(listed.size());
        for (size_t i = 0; i < listed.size(); ++i) out.push_back(keyed[i].second);
        return out;
    }
    std::vector<std::pair<bool, const SimWindow*>> keyed;
    keyed.reserve(listed.size());
    for (const SimWindow* w : listed) keyed.emplace_back(isOnScreen(*w), w);
    return inListOrder(std::move(keyed));
}

namespace {

// On-screen windows first, then the higher layer, then the one nearer the front.
bool listedBefore(const std::pair<bool, const SimWindow*>& a, const std::pair<bool, const SimWindow*>& b) {
    if (a.first != b.first) return a.first;
    if (a.second->layer != b.second->layer) return a.second->layer > b.second->layer;
    return a.second->z > b.second->z;
}

}  // namespace

void SimDesktop::orderFew(std::pair<bool, const SimWindow*>* keyed, size_t count) {
    // Without the buffer a stable sort takes; an entry passes only those it goes before, so the
    // order is as stable.
    for (size_t i = 1; i < count; ++i) {
        const auto entry = keyed[i];
        size_t j = i;
        for (; j > 0 && listedBefore(entry, keyed[j - 1]); --j) keyed[j] = keyed[j - 1];
        keyed[j] = entry;
    }
}

std::vector<const SimWindow*> SimDesktop::inListOrder(std::vector<std::pair<bool, const SimWindow*>> keyed) {
    if (keyed.size() <= kFewWindows) {
        orderFew(keyed.data(), keyed.size());
    } else {
        std::stable_sort(keyed.begin(), keyed.end(), listedBefore);
    }
    std::vector<const SimWindow*> out;
    out.reserve(keyed.size());
    for (const auto& [onScreen, w] : keyed) out.push_back(w);
    return out;
}

}  // namespace qv
