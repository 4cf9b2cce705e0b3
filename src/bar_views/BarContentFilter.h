#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qv {

// The screen a bar's items are filtered to: its own, only while every display shows bars.
std::optional<size_t> screenFilter(bool showOnAllDisplays, std::optional<size_t> screenIndex);
// The bar's pins, in stored order, but those whose app has a chip on the desktop.
std::vector<std::string> visiblePinned(const std::vector<std::string>& barPins,
                                       const std::set<std::string>& bundleIDsWithWindows);

}  // namespace qv
