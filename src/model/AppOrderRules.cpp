/*
 * Merges a reordering of the shown app keys into a desktop's saved order, then trims unshown keys
 * down to a limit.
 */
#include "model/AppOrderRules.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>

namespace qv {

std::vector<std::string> mergedAppOrder(std::vector<std::string> saved,
                                        const std::vector<std::string>& visible, size_t limit) {
    const std::unordered_set<std::string> visibleSet(visible.begin(), visible.end());
    // Index of the first shown key; e.g. saved [a,B,c,D], visible [D,B] gives 1, then [a,c], then
    // [a,D,B,c].
    size_t insertion = saved.size();
    for (size_t i = 0; i < saved.size(); ++i) {
        if (visibleSet.contains(saved[i])) {
            insertion = i;
            break;
        }
    }
    std::erase_if(saved, [&](const std::string& key) { return visibleSet.contains(key); });
    insertion = std::min(insertion, saved.size());
    saved.insert(saved.begin() + static_cast<std::ptrdiff_t>(insertion), visible.begin(), visible.end());
    // Each round drops the last unshown key; if only shown keys remain, it stops above the limit.
    while (saved.size() > limit) {
        auto last = std::find_if(saved.rbegin(), saved.rend(),
                                 [&](const std::string& key) { return !visibleSet.contains(key); });
        if (last == saved.rend()) break;
        saved.erase(std::next(last).base());
    }
    return saved;
}

}  // namespace qv
