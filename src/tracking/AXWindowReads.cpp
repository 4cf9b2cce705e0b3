#include "tracking/AXWindowReads.h"

namespace qv {

std::optional<Rect> axFrame(const Value& position, const Value& size) {
    const auto at = position.asAXValue();
    const auto extent = size.asAXValue();
    if (!at || at->type != AXValueData::Type::Point || !extent || extent->type != AXValueData::Type::Size)
        return std::nullopt;
    return Rect{at->point, extent->size};
}

std::optional<Rect> copyAXFrame(Accessibility& ax, const AXElement& element, AXFrameAsk ask) {
    return readAXFrame(
        [&](const std::string& attribute, Value& value) { return ax.copyAttributeValue(element, attribute, value); },
        ask);
}

}  // namespace qv
