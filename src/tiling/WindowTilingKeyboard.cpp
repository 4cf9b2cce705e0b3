// The keyboard side of tiling: the snap keys act on the focused window of the frontmost application,
// or of the one the user just chose.
#include <cmath>

#include "tiling/WindowTilingController.h"

namespace qv {

namespace {

using Kind = WindowTilingKeyTap::Action::Kind;

Rect unitRect(Kind kind) {
    switch (kind) {
        case Kind::left:
            return {0, 0, 0.5, 1};
        case Kind::right:
            return {0.5, 0, 0.5, 1};
        case Kind::top:
            return {0, 0, 1, 0.5};
        case Kind::bottom:
            return {0, 0.5, 1, 0.5};
        default:
            return {0, 0, 1, 1};
    }
}

}  // namespace

void WindowTilingController::handleKeyAction(WindowTilingKeyTap::Action action) {
    if (!isSupported(platform_.system) || !settings().keyboardSnapEnabled ||
        !settings_->keyboardSnapModifiers())
        return;
    if (session_) return;  // a drag is under way
    if (settleEarlierKeys) settleEarlierKeys();
    std::optional<int32_t> pid = chosenApplication ? chosenApplication() : std::nullopt;
    if (!pid) {
        const auto frontmost = platform_.workspace.frontmostApplication();
        if (!frontmost) return;
        pid = frontmost->processIdentifier;
    }
    // A later press replaces this one; so does a desktop switch landing before the answer.
    if (keySnap_) keySnap_->cancel();
    auto replaced = keySnap_ = makeCancellationToken();
    std::weak_ptr<WindowTilingController> weak = weak_from_this();
    ax_->focusedWindow(
        *pid,
        [weak, action, replaced, word = userWord ? userWord() : nullptr,
         shown = onScreenWindowIDs()](std::optional<WindowTilingAX::FocusedWindow> window) {
            auto self = weak.lock();
            // A drag that began meanwhile wins over the keys, and so does a window the user minimised
            // or chose before a slow application named its focus.
            if (!self || !window || self->session_ || replaced->isCancelled() || isCancelled(word)) return;
            // A slow application may answer with the window it focused since: only one that was in
            // sight at the press, and still is, is the one the keys were meant for.
            if (!shown.contains(window->key.windowID) ||
                !self->onScreenWindowIDs().contains(window->key.windowID))
                return;
            if (action.kind == Kind::moveToDesktop) {
                // Any window may go to another desktop, tileable or not.
                if (self->onMoveToDesktop) self->onMoveToDesktop(window->key.windowID, action.desktop);
                return;
            }
            if (window->canTile) self->snapFocusedWindow(*window, action, replaced);
        },
        replaced);
}

void WindowTilingController::snapFocusedWindow(const WindowTilingAX::FocusedWindow& window,
                                               WindowTilingKeyTap::Action action,
                                               const CancellationTokenPtr& replaced) {
    const auto display = displayID(window.frame);
    if (!display || !tilingAllowed(*display)) return;
    const auto g = geometry(*display);
    if (!g) return;
    const Rect& usable = g->usable;
    const uint32_t id = window.key.windowID;
    // Still at its snapped size, the window's own size is the one it had before the snap.
    Size natural = window.frame.size;
    if (auto record = snapRecords_.find(id);
        record && std::abs(window.frame.width() - record->snappedFrame.width()) < kNaturalSizeTolerance &&
        std::abs(window.frame.height() - record->snappedFrame.height()) < kNaturalSizeTolerance)
        natural = record->naturalSize;
    if (action.kind == Kind::centre) {
        const double width = std::min(natural.width, usable.width());
        const double height = std::min(natural.height, usable.height());
        const Rect frame{std::round(usable.midX() - width * 0.5), std::round(usable.midY() - height * 0.5),
                         width, height};
        snapRecords_.remove(id);
        ax_->setFrame(frame, window.key, {}, replaced);
        return;
    }
    const Rect frame = SnapLayout::frame(unitRect(action.kind), usable, tileMargin());
    // A snap stopped before it began leaves no record.
    ax_->setFrame(
        frame, window.key,
        [record = recordingCompletion(id, frame, natural), replaced](std::optional<Rect> reported) {
            if (reported || !replaced->isCancelled()) record(reported);
        },
        replaced);
}

}  // namespace qv
