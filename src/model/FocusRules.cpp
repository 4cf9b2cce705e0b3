/*
 * Decides which window the bar marks focused while a requested window (pending) may not yet be the
 * one the store reports. A store focus on a minimised window is dropped first; the pending window
 * then stands while the store names none or a window of the same application, and is abandoned
 * when its window is untracked or another application holds focus. Each decision carries a reason
 * text naming the branch taken.
 */
#include "model/FocusRules.h"

namespace qv {

FocusDecision resolveFocus(std::optional<uint32_t> pending, std::optional<uint32_t> storeFocus,
                           const std::map<uint32_t, TrackedWindow>& windows) {
    // A minimised window is no one's focus: a focus the store learnt before its window was
    // minimised unannounced (or admitted already minimised) names none.
    if (auto s = storeFocus ? windows.find(*storeFocus) : windows.end();
        s != windows.end() && s->second.isMinimized)
        storeFocus.reset();
    // No pending window: the store's focus, possibly just cleared, is published as it is.
    if (!pending) return {storeFocus, std::nullopt, "store(no-pending)"};
    // The store has caught up: it is published and pending is cleared.
    if (storeFocus == pending) return {storeFocus, std::nullopt, "pending-confirmed"};
    auto p = windows.find(*pending);
    if (p == windows.end()) return {storeFocus, std::nullopt, "pending-abandoned-missing-window"};
    const TrackedWindow& pw = p->second;
    // The key as ChipData::appKey forms it: bundle identifier, else application name.
    const std::string& pendingKey = pw.bundleIdentifier ? *pw.bundleIdentifier : pw.appName;
    auto s = storeFocus ? windows.find(*storeFocus) : windows.end();
    // The store names no tracked window: pending is kept and published.
    if (s == windows.end()) return {pending, pending, "pending-preserved-same-app pk=" + pendingKey};
    const TrackedWindow& sw = s->second;
    const std::string& storeKey = sw.bundleIdentifier ? *sw.bundleIdentifier : sw.appName;
    // E.g. pending 7 and store 9, both of app key X: 7 stays published and pending until the store
    // reports 7.
    if (storeKey == pendingKey) return {pending, pending, "pending-preserved-same-app pk=" + pendingKey};
    return {storeFocus, std::nullopt, "pending-abandoned-different-app pk=" + pendingKey};
}

}  // namespace qv
