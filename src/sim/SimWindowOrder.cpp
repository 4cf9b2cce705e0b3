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

void SimDesktop::raiseWindow(uint32_t windowID) {
    std::lock_guard lock(world_);
    SimWindow* asked = window(windowID);
    if (!asked) return;
    const uint32_t root = familyRoot(*asked)->id;
    // The family, and the part of it attached to the window asked for.
    std::set<uint32_t> family{root}, attached{windowID};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [id, w] : windows_) {
            if (!w.parent || w.ownerPID != asked->ownerPID) continue;
            if (family.contains(w.parent) && family.insert(id).second) grew = true;
            if (attached.contains(w.parent) && attached.insert(id).second) grew = true;
        }
    }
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
    for (SimWindow* w : order) w->z = nextZ_++;
    asked->broughtForward = asked->z;
    accessibility_->windowRaised(*asked);
}

}  // namespace qv
