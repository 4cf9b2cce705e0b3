#include "switcher/WindowRecencyTracker.h"

#include <algorithm>
#include <unordered_set>

namespace qv {

void WindowRecencyTracker::record(uint32_t windowID) {
    // Each id is there at most once: one found moves to the front past those before it alone, so
    // that going back and forth between two windows looks at no more of the list.
    auto found = std::find(order_.begin(), order_.end(), windowID);
    if (found != order_.end()) {
        std::rotate(order_.begin(), found, found + 1);
        return;
    }
    order_.insert(order_.begin(), windowID);
    if (order_.size() > kCapacity) order_.resize(kCapacity);
}

void WindowRecencyTracker::seedIfEmpty(const std::vector<uint32_t>& frontToBack) {
    if (!order_.empty()) return;
    // Kept to one entry per id whatever the listing holds: `record` moves the first it finds.
    std::unordered_set<uint32_t> taken;
    for (uint32_t id : frontToBack) {
        if (order_.size() == kCapacity) break;
        if (taken.insert(id).second) order_.push_back(id);
    }
}

void WindowRecencyTracker::prune(const std::vector<uint32_t>& keeping) {
    std::erase_if(order_, [&](uint32_t id) { return !std::binary_search(keeping.begin(), keeping.end(), id); });
}

}  // namespace qv
