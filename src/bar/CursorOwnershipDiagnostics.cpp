/*
 * Records, for diagnostics, which windows sit under the pointer while it is over or just above a
 * visible bar. When switched on it installs a local and a global event monitor, and both feed
 * `logIfNeeded` through weak references. Each event picks the first bar whose frame, grown in
 * height, holds the pointer, then builds a signature from the bar's window number, the topmost
 * window, the window below the bar and the pointer's height in the bar. The signature and its time
 * are stored, but an unchanged signature seen again within `kLogRepeat` is skipped.
 */
#include "bar/CursorOwnershipDiagnostics.h"

#include <cmath>
#include <utility>

namespace qv {

std::shared_ptr<CursorOwnershipDiagnostics> CursorOwnershipDiagnostics::create(Platform& platform,
                                                                               bool enabled,
                                                                               VisiblePanels visiblePanels) {
    // The private token means instances can only come from here, so each one is owned by a shared
    // pointer as the monitors' `weak_from_this` needs.
    return std::make_shared<CursorOwnershipDiagnostics>(Token{}, platform, enabled, std::move(visiblePanels));
}

CursorOwnershipDiagnostics::CursorOwnershipDiagnostics(Token, Platform& platform, bool enabled,
                                                       VisiblePanels visiblePanels)
    : platform_(platform), enabled_(enabled), visiblePanels_(std::move(visiblePanels)) {}

CursorOwnershipDiagnostics::~CursorOwnershipDiagnostics() {
    stop();
}

void CursorOwnershipDiagnostics::startIfNeeded() {
    if (!enabled_) return;
    Windowing& windowing = platform_.windowing;
    std::weak_ptr<CursorOwnershipDiagnostics> weak = weak_from_this();
    auto trigger = [](const char* where, const Event& event) {
        return std::string(where) + std::to_string(static_cast<int>(event.type));
    };
    localMonitor_ = windowing.addLocalMonitor(kEventMask, [weak, trigger](const Event& event) {
        if (auto self = weak.lock()) self->logIfNeeded(trigger("local:", event));
        // The local monitor hands each event back unchanged, so watching doesn't alter the event's
        // normal delivery.
        return std::optional<Event>(event);
    });
    globalMonitor_ = windowing.addGlobalMonitor(kEventMask, [weak, trigger](const Event& event) {
        if (auto self = weak.lock()) self->logIfNeeded(trigger("global:", event));
    });
}

void CursorOwnershipDiagnostics::stop() {
    // Exchanging with 0 clears each token as it is removed, so repeated calls, and the
    // destructor's call, remove nothing twice.
    if (localMonitor_) platform_.windowing.removeMonitor(std::exchange(localMonitor_, 0));
    if (globalMonitor_) platform_.windowing.removeMonitor(std::exchange(globalMonitor_, 0));
}

void CursorOwnershipDiagnostics::logIfNeeded(const std::string&) {
    Windowing& windowing = platform_.windowing;
    const Point location = windowing.mouseLocation();
    std::shared_ptr<BarPanel> over;
    for (const auto& panel : visiblePanels_()) {
        Rect grown = panel->frame();
        // Only the height grows, by `kGrowth`, so a pointer just past that edge of the bar still
        // counts as over it.
        grown.size.height += kGrowth;
        if (grown.contains(location)) {
            over = panel;
            break;
        }
    }
    if (!over) return;
    const uint32_t topmost = windowing.windowNumberAt(location, 0);
    // This asks for the window found at the pointer relative to the bar's own window number, while
    // the 0 call above gives the topmost one.
    const uint32_t below = windowing.windowNumberAt(location, over->windowNumber());
    const long height = std::lround(location.y - over->frame().minY());
    const std::string signature = std::to_string(over->windowNumber()) + "|" + std::to_string(topmost) + "|" +
                                  std::to_string(below) + "|" + std::to_string(height);
    const Seconds now = platform_.runtime.now();
    // Only a repeat within 0.35 seconds is suppressed, so an unchanged state is recorded again
    // once that much time has passed.
    if (lastLogSignature_ == signature && now - lastLogAt_ < kLogRepeat) return;
    lastLogSignature_ = signature;
    lastLogAt_ = now;
}

}  // namespace qv
