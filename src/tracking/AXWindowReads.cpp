/*
 * Turns Accessibility attribute answers into typed values: a string, a boolean (a number object
 * read as one), and a frame built from a point and a size. The copy helpers read one attribute
 * through the service, give none on any result but success, then convert as the plain readers do.
 * copyAXFrame hands the service's read to readAXFrame as a callback, so the order of the two reads
 * is set in one place.
 */
#include "tracking/AXWindowReads.h"

namespace qv {

std::optional<std::string> axString(const Value& value) {
    if (const std::string* s = value.asString()) return *s;
    return std::nullopt;
}

std::optional<bool> axBool(const Value& value) {
    if (auto b = value.asBool()) return b;
    if (auto n = value.asNumberObject()) return n->boolValue();
    return std::nullopt;
}

std::optional<std::string> copyAXString(Accessibility& ax, const AXElement& element,
                                        const std::string& attribute) {
    Value value;
    if (ax.copyAttributeValue(element, attribute, value) != kAXErrorSuccess) return std::nullopt;
    return axString(value);
}

std::optional<bool> copyAXBool(Accessibility& ax, const AXElement& element, const std::string& attribute) {
    Value value;
    if (ax.copyAttributeValue(element, attribute, value) != kAXErrorSuccess) return std::nullopt;
    return axBool(value);
}

std::optional<Rect> axFrame(const Value& position, const Value& size) {
    const auto at = position.asAXValue();
    const auto extent = size.asAXValue();
    // Each answer must be its own AXValue kind, so a position that reads as a size, or the two
    // answers swapped, gives no frame.
    if (!at || at->type != AXValueData::Type::Point || !extent || extent->type != AXValueData::Type::Size)
        return std::nullopt;
    return Rect{at->point, extent->size};
}

std::optional<Rect> copyAXFrame(Accessibility& ax, const AXElement& element, AXFrameAsk ask) {
    return readAXFrame([&](const std::string& attribute,
                           Value& value) { return ax.copyAttributeValue(element, attribute, value); },
                       ask);
}

}  // namespace qv
