/*
 * Finds an application's window element by its window-server id. It reads the application's
 * "AXWindows" list, then resolves each element's id in list order until one matches; the private
 * lookup is used only when the Accessibility service reports that entry point.
 */
#include "tracking/AXWindowID.h"

namespace qv {

AXGetWindowFunction lookUpAXGetWindow(Accessibility& ax) {
    if (!ax.hasEntryPoint("_AXUIElementGetWindow")) return {};
    // The lambda holds `ax` by reference, so the service must outlive the returned function.
    return [&ax](const AXElement& element, uint32_t& id) { return ax.getWindow(element, id); };
}

std::optional<std::vector<AXElement>> copyAXWindows(Accessibility& ax, const AXElement& appElement) {
    Value list;
    // A failed request gives none, so an application that did not answer is not taken for one
    // without windows.
    if (ax.copyAttributeValue(appElement, kAXWindowsAttribute, list) != kAXErrorSuccess) return std::nullopt;
    return list.asElementArray();
}

std::optional<AXElement> findAXWindowIn(Accessibility& ax, const AXGetWindowFunction& axGetWindow,
                                        const std::vector<AXElement>& windows, uint32_t windowID,
                                        bool numberFallback) {
    for (const AXElement& element : windows) {
        if (resolveAXWindowID(ax, axGetWindow, element, numberFallback) == windowID) return element;
    }
    return std::nullopt;
}

std::optional<AXElement> findAXWindow(Accessibility& ax, const AXGetWindowFunction& axGetWindow,
                                      const AXElement& appElement, uint32_t windowID,
                                      const AXWindowLookup& lookup) {
    // Set before the list is read, so that read is bounded by the time-out too.
    if (lookup.timeout) ax.setMessagingTimeout(appElement, *lookup.timeout);
    const auto windows = copyAXWindows(ax, appElement);
    if (!windows) return std::nullopt;
    auto found = findAXWindowIn(ax, axGetWindow, *windows, windowID, lookup.numberFallback);
    // Only a matched window gets the time-out, for the requests the caller sends it next.
    if (found && lookup.timeout) ax.setMessagingTimeout(*found, *lookup.timeout);
    return found;
}

}  // namespace qv
