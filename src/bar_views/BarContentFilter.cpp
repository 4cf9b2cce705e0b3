/*
 * Works out which screen a bar's items are filtered to and which of its pinned apps still get
 * their own pinned chip.
 */
#include "bar_views/BarContentFilter.h"

namespace qv {

std::optional<size_t> screenFilter(bool showOnAllDisplays, std::optional<size_t> screenIndex) {
    // The screen index passes through only while bars are on every display; otherwise there is no
    // filter.
    return showOnAllDisplays ? screenIndex : std::nullopt;
}

std::vector<std::string> visiblePinned(const std::vector<std::string>& barPins,
                                       const std::set<std::string>& bundleIDsWithWindows) {
    std::vector<std::string> out;
    for (const std::string& id : barPins) {
        if (!bundleIDsWithWindows.contains(id)) out.push_back(id);
    }
    return out;
}

}  // namespace qv
