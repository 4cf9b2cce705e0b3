#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/BarViewModel.h"

namespace qv {

// Reaches what the bar model keeps to itself: the user's drag orders, the icons it found, each
// group's preferred window and the activation under way.
struct BarViewModelProbe {
    static std::map<uint64_t, std::vector<std::string>>& chipOrderBySpace(BarViewModel& model) {
        return model.chipOrderBySpace_;
    }
    static std::optional<bool>& chipOrderIsGrouped(BarViewModel& model) { return model.chipOrderIsGrouped_; }
    static const std::unordered_map<std::string, std::shared_ptr<const Image>>& iconCache(
        const BarViewModel& model) {
        return model.iconCache_;
    }
    static std::map<std::string, uint32_t>& preferredWindowIDByGroupKey(BarViewModel& model) {
        return model.activation_.preferredWindowIDByGroupKey;
    }
    static std::optional<uint32_t>& pendingFocusedWindowID(BarViewModel& model) {
        return model.activation_.pendingFocusedWindowID;
    }
    static AXGetWindowFunction& axGetWindow(BarViewModel& model) { return model.axGetWindow_; }
    static const WorkItemPtr& activationRetry(const BarViewModel& model) {
        return model.activation_.activationRetry;
    }
};

}  // namespace qv
