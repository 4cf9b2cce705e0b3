/*
 * Gives each avoidance pass its window-server screen rectangle and bar limit, and decides from a
 * tracked or freshly read frame whether a window gets shortened.
 */
#include "bar/WindowAvoidanceRules.h"

namespace qv {

double barTopLimit(double primaryHeight, const Rect& screenFrame, double barHeight) {
    // For example, a 1080-high primary screen, frame minY 0 and a 30-point bar give 1049, one
    // point above the bar's top at 1050.
    return primaryHeight - screenFrame.minY() - barHeight - 1;
}

Rect topLeftRect(double primaryHeight, const Rect& screenFrame) {
    return flipVertically(screenFrame, primaryHeight);
}

bool mustShorten(const TrackedWindow& window, const Rect& screenRect, double limit) {
    const Rect& f = window.frame;
    // A window whose top is at 1000 against limit 1049 would keep only 49 points, under the 100
    // minimum, so it is left alone.
    return !window.isMinimized && screenRect.contains(Point{f.midX(), f.midY()}) && f.maxY() > limit &&
           limit - f.minY() >= kAvoidanceMinimumHeight;
}

bool mustShorten(Point position, Size size, const Rect& screenRect, double barTop) {
    return screenRect.contains(Point{position.x + size.width / 2, position.y + size.height / 2}) &&
           position.y + size.height > barTop && barTop - position.y >= kAvoidanceMinimumHeight;
}

}  // namespace qv
