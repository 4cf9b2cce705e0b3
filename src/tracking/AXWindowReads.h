#pragma once

#include <optional>
#include <string>

#include "platform/Accessibility.h"
#include "platform/Geometry.h"

namespace qv {

// How long the reads of other applications' windows made in the background (scans, refreshes, the
// switcher's list) wait for an answer: a busy application costs a pass little, and a read it leaves
// unanswered counts as such.
inline constexpr float kAXReadTimeoutSeconds = 0.05f;

inline constexpr const char* kAXPositionAttribute = "AXPosition";
inline constexpr const char* kAXSizeAttribute = "AXSize";

// What a frame read asks when the position does not read.
enum class AXFrameAsk {
    // Nothing more: a frame needs both, and a slow application costs one wait, not two.
    positionFirst,
    // The size all the same: the window-move drag reads take the same turns whatever the
    // position answers.
    both,
};

// A string answer; none for another kind.
std::optional<std::string> axString(const Value& value);
// A boolean answer, a number object taken as one; none for another kind.
std::optional<bool> axBool(const Value& value);
// The same, asked of the Accessibility service with no time-out of their own; none when the read
// fails.
std::optional<std::string> copyAXString(Accessibility& ax, const AXElement& element,
                                        const std::string& attribute);
std::optional<bool> copyAXBool(Accessibility& ax, const AXElement& element, const std::string& attribute);

// The frame an "AXPosition" and an "AXSize" answer make: none unless they are a point and a size.
std::optional<Rect> axFrame(const Value& position, const Value& size);

// Reads a frame through `read(attribute, value)`, which answers as copyAttributeValue does: the
// position, then the size as `ask` says. None unless both read as their kinds.
template <class Read>
std::optional<Rect> readAXFrame(Read&& read, AXFrameAsk ask = AXFrameAsk::positionFirst) {
    Value position, size;
    const bool placed = read(std::string(kAXPositionAttribute), position) == kAXErrorSuccess;
    if (!placed && ask == AXFrameAsk::positionFirst) return std::nullopt;
    const bool sized = read(std::string(kAXSizeAttribute), size) == kAXErrorSuccess;
    if (!placed || !sized) return std::nullopt;
    return axFrame(position, size);
}

// An element's frame, asked of the Accessibility service; sets no time-out of its own.
std::optional<Rect> copyAXFrame(Accessibility& ax, const AXElement& element,
                                AXFrameAsk ask = AXFrameAsk::positionFirst);

}  // namespace qv
