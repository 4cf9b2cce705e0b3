/*
 * Hosts a root view: it holds the settings that shape a layout (size, appearance, system scheme,
 * reduced transparency), and each change calls setNeedsUpdate, which folds any number of requests
 * into one update queued on the runtime's main queue. layoutInputs packs the environment and the
 * kept state (view states, scrollers, memo and lazy records, the last display list) that the
 * layout pass reads and extends. Events are routed through the hit regions of the current display
 * list. Hover compares the regions under the pointer with the previous set. mouseDown picks the
 * pending tap, drag and focus targets that mouseDragged and mouseUp settle, and keys and edit
 * actions go to the focused text field.
 */
#include "ui/HostingView.h"

#include <algorithm>
#include <cmath>

#include "platform/Application.h"
#include "ui/LayoutPass.h"

namespace qv {

// kept_ is made here, so every method can dereference it without a null check.
HostingView::HostingView(Runtime& runtime, std::shared_ptr<View> root)
    : runtime_(runtime), root_(std::move(root)), kept_(std::make_unique<Kept>()) {}

HostingView::~HostingView() {
    // Pending animation work is cancelled, and the root's callbacks are cleared, because the root
    // is shared and others may still hold it after the host is gone.
    for (auto& w : animationWork_) w->cancel();
    if (root_) {
        root_->invalidate_ = nullptr;
        root_->invalidateIfInputsChanged_ = nullptr;
    }
}

void HostingView::setRootView(std::shared_ptr<View> root) {
    root_ = std::move(root);
    setNeedsUpdate();
}

void HostingView::setFrameSize(Size size) {
    // An unchanged size returns early, so no update is scheduled.
    if (size == size_) return;
    size_ = size;
    // Areas made to follow the visible rectangle cover the new bounds.
    for (auto& area : trackingAreas_) {
        if (area->options & TrackingArea::kInVisibleRect) area->rect = bounds();
    }
    setNeedsUpdate();
}

Size HostingView::fittingSize() {
    if (!root_) return {0, 0};
    const LayoutInputs in = layoutInputs();
    // The environment is set before idealSize so the body sees the current colour scheme; the root
    // is measured with nothing proposed, and the display list is left as it is.
    root_->environment_ = in.env;
    return LayoutPass::idealSize(in, root_->body());
}

void HostingView::setAppearance(std::optional<Appearance> a) {
    if (a == appearance_) return;
    appearance_ = a;
    setNeedsUpdate();
}

void HostingView::setSystemColorScheme(ColorScheme scheme) {
    if (scheme == systemScheme_) return;
    systemScheme_ = scheme;
    setNeedsUpdate();
}

void HostingView::setReduceTransparency(bool reduce) {
    if (reduce == reduceTransparency_) return;
    reduceTransparency_ = reduce;
    setNeedsUpdate();
}

ColorScheme HostingView::effectiveColorScheme() const {
    // An explicit appearance wins: darkAqua gives dark and aqua gives light; without one the
    // system scheme applies.
    if (appearance_) return *appearance_ == Appearance::darkAqua ? ColorScheme::dark : ColorScheme::light;
    return systemScheme_;
}

LayoutInputs HostingView::layoutInputs() {
    Environment env;
    env.colorScheme = effectiveColorScheme();
    env.reduceTransparency = reduceTransparency_;
    // When subtree reuse is off, memos and lazies are null, so the pass builds every subtree
    // whole.
    return {.host = weak_from_this(),
            .attachView =
                [this](View& view, const Environment& e) {
                    view.invalidate_ = invalidator();
                    view.environment_ = e;
                },
            .env = env,
            .layout = layouts_,
            .states = kept_->states,
            .scrollers = kept_->scrollers,
            .memos = reusesSubtrees_ ? &kept_->memos : nullptr,
            .lazies = reusesSubtrees_ ? &kept_->lazies : nullptr,
            .lastList = &list_,
            .focusedPath = focusedPath_};
}

std::function<void()> HostingView::invalidator() {
    std::weak_ptr<HostingView> weak = weak_from_this();
    // The lambda captures the host weakly, so a view holding it does not keep the host alive; once
    // the host is gone, calling it does nothing.
    return [weak] {
        if (auto h = weak.lock()) h->setNeedsUpdate();
    };
}

void HostingView::setNeedsUpdate() {
    // Marks the pending update as wanted whatever the root's inputs are.
    updateForced_ = true;
    scheduleUpdate();
}

void HostingView::scheduleUpdate() {
    // A second request while one is pending returns here, so many changes make one evaluation.
    if (updatePending_) return;
    updatePending_ = true;
    std::weak_ptr<HostingView> weak = weak_from_this();
    if (weak.expired()) return;  // not owned by a shared_ptr yet: layoutNow() does it
    runtime_.mainQueue()->async([weak] {
        // The queued block checks updatePending_ again, so it does nothing once that flag has been
        // cleared before it runs.
        if (auto h = weak.lock(); h && h->updatePending_) h->update();
    });
}

void HostingView::layoutNow() {
    updateForced_ = true;
    update();
}

void HostingView::setNeedsFullUpdate() {
    // Every memo record is marked dirty, so the next update reuses none of them.
    for (auto& [path, record] : kept_->memos) record->dirty = true;
    setNeedsUpdate();
}

size_t HostingView::reusedSubtreeCount() const {
    return kept_->reused.size();
}

std::vector<std::string> HostingView::reusedSubtreePaths() const {
    std::vector<std::string> out;
    for (const MemoRecord* rec : kept_->reused) out.push_back(*rec->path);
    return out;
}

std::vector<AnimationRecord> HostingView::activeAnimations() const {
    std::vector<AnimationRecord> out;
    for (const auto& a : animations_) {
        if (!a.completed) out.push_back(a);
    }
    return out;
}

// --- Events ---

std::set<std::string> HostingView::hoveredPaths() const {
    std::set<std::string> out;
    for (const auto& [path, h] : hovered_) out.insert(path);
    return out;
}

void HostingView::updateHover() {
    // The map is keyed by path: for two hover regions with one path, emplace keeps the first one's
    // handler. Without a pointer, `now` stays empty and every hovered path exits.
    std::map<std::string, std::function<void(bool)>> now;
    if (pointer_) {
        for (const HitRegion& r : list_.regions) {
            if (r.onHover && r.contains(*pointer_)) now.emplace(r.path, r.onHover);
        }
    }
    std::vector<std::pair<std::string, std::function<void(bool)>>> exits, enters;
    for (auto& [path, handler] : hovered_) {
        if (!now.contains(path)) exits.emplace_back(path, handler);
    }
    for (auto& [path, handler] : now) {
        if (!hovered_.contains(path)) enters.emplace_back(path, handler);
    }
    // Leave the inner views first, enter the outer ones first.
    std::stable_sort(exits.begin(), exits.end(),
                     [](auto& a, auto& b) { return a.first.size() > b.first.size(); });
    std::stable_sort(enters.begin(), enters.end(),
                     [](auto& a, auto& b) { return a.first.size() < b.first.size(); });
    // hovered_ is replaced before any handler runs, so a handler reading hoveredPaths sees the new
    // set.
    hovered_ = now;
    for (auto& [path, handler] : exits) handler(false);
    for (auto& [path, handler] : enters) handler(true);
}

void HostingView::mouseMoved(Point p) {
    // While the button is held, moves are treated as drags.
    if (buttonDown_) {
        mouseDragged(p);
        return;
    }
    pointer_ = p;
    updateHover();
}

void HostingView::mouseExited() {
    pointer_.reset();
    updateHover();
}

void HostingView::focus(const std::string& path) {
    if (path == focusedPath_) return;
    textSelected_ = false;
    // The old focus handler is taken out first and told false only after focusedPath_ changes. A
    // path with no matching focusable region still takes the focus, with no handler.
    auto previous = std::exchange(focusChange_, nullptr);
    focusedPath_ = path;
    if (previous) previous(false);
    for (const HitRegion& r : list_.regions) {
        if (r.focusable && r.path == path) {
            focusChange_ = r.onFocusChange;
            if (focusChange_) focusChange_(true);
            break;
        }
    }
    setNeedsUpdate();
}

void HostingView::takeInitialFocus() {
    // Before the first layout the region list is empty, so the focus is deferred.
    if (layouts_ == 0) {
        initialFocusPending_ = true;
        return;
    }
    focusFirstTextField();
}

void HostingView::focusFirstTextField() {
    if (!focusedPath_.empty()) return;
    for (const HitRegion& r : list_.regions) {
        // The first region in list order that is focusable, enabled and bound to text gets the
        // focus.
        if (r.focusable && r.enabled && r.text) {
            focus(r.path);
            return;
        }
    }
}

void HostingView::mouseDown(Point p, uint64_t modifierFlags, int clickCount) {
    // A control-click acts as a right click.
    if (modifierFlags & modifierflags::kControl) {
        rightMouseDown(p);
        return;
    }
    pointer_ = p;
    buttonDown_ = true;
    downPoint_ = p;
    dragStarted_ = false;
    pendingTap_.reset();
    pendingDrag_.reset();
    if (const HitRegion* r = list_.topmost(p, [](const HitRegion& r) { return r.enabled && r.drag; })) {
        pendingDrag_ = *r;
    }
    if (const HitRegion* r = list_.topmost(p, [clickCount](const HitRegion& r) {
            // A tapCount of 1 matches any click; a region with tapCount 2 matches only when
            // clickCount is 2.
            return r.enabled && r.onTap && (r.tapCount == 1 || r.tapCount == clickCount);
        })) {
        pendingTap_ = *r;
    }
    if (const HitRegion* r = list_.topmost(p, [](const HitRegion& r) { return r.enabled && r.focusable; })) {
        focus(r->path);
    }
}

void HostingView::mouseDragged(Point p) {
    pointer_ = p;
    if (!buttonDown_ || !pendingDrag_) return;
    double dx = p.x - downPoint_.x, dy = p.y - downPoint_.y;
    // The drag begins only once the distance reaches minimumDistance: with a minimum of 5, a move
    // of (3, 4) is 5 away and starts it.
    if (!dragStarted_ && std::hypot(dx, dy) < pendingDrag_->drag->minimumDistance) return;
    if (!dragStarted_) {
        dragStarted_ = true;
        pendingTap_.reset();  // a drag is no click
    }
    if (pendingDrag_->drag->onChanged) pendingDrag_->drag->onChanged({downPoint_, p, {dx, dy}});
}

void HostingView::mouseUp(Point p) {
    if (!buttonDown_) return;
    buttonDown_ = false;
    pointer_ = p;
    // onEnded runs only if the drag started. Otherwise the tap fires only when the release is
    // still inside its region. Each handler is copied and its pending entry reset before the call.
    if (dragStarted_ && pendingDrag_) {
        auto drag = pendingDrag_->drag;
        pendingDrag_.reset();
        dragStarted_ = false;
        if (drag->onEnded) drag->onEnded({downPoint_, p, {p.x - downPoint_.x, p.y - downPoint_.y}});
    } else if (pendingTap_ && pendingTap_->contains(p)) {
        auto action = pendingTap_->onTap;
        pendingTap_.reset();
        if (action) action();
    }
    pendingTap_.reset();
    pendingDrag_.reset();
    updateHover();
}

void HostingView::rightMouseDown(Point p) {
    pointer_ = p;
    std::vector<std::function<void()>> handlers;
    // Every enabled right-click handler under the point runs, not only the topmost. The menu comes
    // from the topmost region that has a context menu.
    for (const HitRegion& r : list_.regions) {
        if (r.enabled && r.onRightClick && r.contains(p)) handlers.push_back(r.onRightClick);
    }
    const HitRegion* menuRegion =
        list_.topmost(p, [](const HitRegion& r) { return r.enabled && r.contextMenu; });
    auto builder = menuRegion ? menuRegion->contextMenu : nullptr;
    for (auto& h : handlers) h();
    if (!builder) return;
    Menu menu = builder();
    if (menu.items.empty()) return;  // an empty context menu does not open
    // The menu is recorded even when no presenter is attached.
    lastMenu_ = menu;
    if (menuPresenter_) menuPresenter_(menu, p);
}

bool HostingView::scrollWheel(Point p, double deltaX, double deltaY) {
    const HitRegion* r = list_.topmost(p, [](const HitRegion& r) { return !r.scrollPath.empty(); });
    // topmost does not filter on enabled, so a disabled scroll region on top blocks those beneath
    // it.
    if (!r || !r->enabled) return false;
    auto info = kept_->scrollInfo.find(r->scrollPath);
    if (info == kept_->scrollInfo.end()) return false;
    // With content 500 and viewport 200, maxOffset is 300. From offset 250, a delta of -80 gives
    // 330, which is clamped to 300.
    double maxOffset = std::max(0.0, info->second.contentLength - info->second.viewportLength);
    if (maxOffset <= 0) return false;
    // A plain wheel turns a horizontal-only view sideways.
    double delta = r->scrollAxis == Axis::horizontal ? (deltaX != 0 ? deltaX : deltaY) : deltaY;
    if (delta == 0) return false;
    auto scroller = scrollerFor(kept_->scrollers, r->scrollPath);
    Point off = scroller->offset();
    double cur = r->scrollAxis == Axis::horizontal ? off.x : off.y;
    double next = std::clamp(cur - delta, 0.0, maxOffset);
    // Only the scrolling axis keeps an offset; the other is set to 0.
    scroller->setOffset(r->scrollAxis == Axis::horizontal ? Point{next, 0} : Point{0, next});
    setNeedsUpdate();
    return true;
}

bool HostingView::keyDown(uint16_t keyCode, const std::string& characters, uint64_t modifierFlags) {
    if (focusedPath_.empty()) return false;
    // The search runs from the end of the region list, so the last matching region takes the key.
    for (auto it = list_.regions.rbegin(); it != list_.regions.rend(); ++it) {
        if (it->focusable && it->enabled && it->path == focusedPath_ && it->keyHandler) {
            auto handler = it->keyHandler;
            // Typing over a selected text replaces it.
            const bool edits = !(modifierFlags & (modifierflags::kCommand | modifierflags::kControl)) &&
                               (keyCode == keycodes::kDelete ||
                                (!characters.empty() && static_cast<unsigned char>(characters[0]) >= 0x20));
            // Any key that reaches a handler clears the selection. An editing key (no command or
            // control, and either delete or a first character of 0x20 or above) also clears the
            // selected text before the handler runs, so the typed character replaces it.
            if (std::exchange(textSelected_, false) && edits && it->text) it->text.set("");
            return handler(keyCode, characters, modifierFlags);
        }
    }
    return false;
}

bool HostingView::performEditAction(const std::string& action, Pasteboard& pasteboard) {
    const HitRegion* field = nullptr;
    for (const HitRegion& r : list_.regions) {
        // When several regions match, the last one is used.
        if (r.focusable && r.enabled && r.path == focusedPath_ && r.text) field = &r;
    }
    if (focusedPath_.empty() || !field) return false;
    Binding<std::string> text = field->text;
    if (action == "selectAll:") {
        textSelected_ = true;
        return true;
    }
    if (action == "copy:" || action == "cut:") {
        // With no selection, copy and cut still report the action as handled.
        if (!textSelected_) return true;  // nothing selected: nothing to copy
        pasteboard.setString(text.get());
        if (action == "cut:") {
            text.set("");
            textSelected_ = false;
        }
        return true;
    }
    if (action == "paste:") {
        if (auto pasted = pasteboard.string()) {
            // Paste replaces the text when it is all selected and appends otherwise.
            text.set((std::exchange(textSelected_, false) ? std::string() : text.get()) + *pasted);
        }
        return true;
    }
    return false;
}

std::string HostingView::helpText(Point p) const {
    const HitRegion* r = list_.topmost(p, [](const HitRegion& r) { return !r.help.empty(); });
    // An empty string is returned when no region under the point has help.
    return r ? r->help : std::string();
}

bool HostingView::hitTest(Point p) const {
    // Fully transparent ops, shadows and shapes filled with a clear solid colour and no stroke do
    // not count as drawn.
    if (!bounds().contains(p)) return false;
    for (const HitRegion& r : list_.regions) {
        if (r.contains(p)) return true;
    }
    for (const DrawOp& op : list_.ops) {
        if (op.kind == DrawOp::Kind::shadow || op.opacity <= 0) continue;
        if (op.kind == DrawOp::Kind::shape && op.fill && !op.fill->isGradient && op.fill->color.a <= 0 &&
            !op.stroke) {
            continue;
        }
        if (op.shape.contains(op.frame, p)) return true;
    }
    return false;
}

void HostingView::addTrackingArea(std::shared_ptr<TrackingArea> area) {
    // Null areas are ignored.
    if (area) trackingAreas_.push_back(std::move(area));
}

void HostingView::removeTrackingArea(const std::shared_ptr<TrackingArea>& area) {
    // Every entry equal to the pointer is removed.
    std::erase(trackingAreas_, area);
}

void HostingView::attachToWindow(std::weak_ptr<Panel> window,
                                 std::function<void(const Menu&, Point)> presenter) {
    window_ = std::move(window);
    menuPresenter_ = std::move(presenter);
    // Window and presenter are stored before viewDidMoveToWindow, so an override can use them.
    viewDidMoveToWindow();
}

}  // namespace qv
