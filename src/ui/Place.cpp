// Placing: every node given its frame, by alignment within the frame of its parent, the
// transforms, opacity and clips of its ancestors carried down; the display list is emitted as
// the nodes are placed. Text fields and lists place themselves (TextField.cpp, List.cpp).
#include <algorithm>

#include "ui/LayoutRules.h"

namespace qv {

namespace {

using Kind = Element::Kind;
using Mod = Element::Mod;
using layout::across;
using layout::alignOffset;
using layout::along;
using layout::gestureShape;
using layout::makeProposal;
using layout::outlineOf;
using layout::paintOrder;

// The child keeps its own size even when it is larger than the frame; only its origin moves, by
// alignOffset on each axis.
Rect aligned(const Rect& frame, Size child, Alignment a) {
    return {frame.origin.x + alignOffset(a.horizontal, frame.width(), child.width),
            frame.origin.y + alignOffset(a.vertical, frame.height(), child.height), child.width,
            child.height};
}

}  // namespace

// Scales by (sx, sy) and then translates by (ox, oy); rotation is not applied here. For example,
// with ox 10 and sx 2, a rect at x 5 with width 30 maps to x 20 with width 60.
Rect LayoutPass::Context::map(const Rect& r) const {
    return {ox + sx * r.origin.x, oy + sy * r.origin.y, sx * r.size.width, sy * r.size.height};
}

// Pushes a link onto the chain of clips. The link lives in the caller's storage, so that storage
// must outlive every placement that uses this context. Clearing the list drops any cached vector
// left from an earlier use.
void LayoutPass::Context::addClip(ClipLink& storage, const ClipRegion& clip) {
    storage.clip = clip;
    storage.outer = clips;
    storage.list = {};
    clips = &storage;
}

// Builds the vector with the outermost clip first: count the chain, then fill from the back. For a
// chain C→B→A, the vector is [A, B, C]. The result is cached in the innermost link, so later calls
// share it until addClip pushes another link.
ClipList LayoutPass::Context::clipList() const {
    if (!clips) return {};
    if (clips->list.empty()) {
        size_t count = 0;
        for (const ClipLink* l = clips; l; l = l->outer) ++count;
        auto out = std::make_shared<std::vector<ClipRegion>>(count);
        for (const ClipLink* l = clips; l; l = l->outer) (*out)[--count] = l->clip;
        clips->list = ClipList(std::move(out));
    }
    return clips->list;
}

// A proposal set by the parent takes precedence; otherwise the frame's size is the proposal.
// Resetting it stops the proposal reaching a child unless a case passes it on.
void LayoutPass::place(const RNode& n, const Rect& frame, Context ctx) {
    const Element& e = *n.el;
    const ProposedSize prop = ctx.proposal.value_or(ProposedSize{frame.width(), frame.height()});
    ctx.proposal.reset();
    // Where ids stand matters only to the dry placement that looks for a scroll target.
    if (!out_ && e.kind == Kind::modifier && e.mod == Mod::id) idFrames_[e.label] = ctx.map(frame);
    // Empty, view, stateful and spacer nodes take their place but emit nothing.
    switch (e.kind) {
        case Kind::empty:
        case Kind::view:
        case Kind::stateful:
        case Kind::spacer:
            return;
        case Kind::divider:
        case Kind::text:
        case Kind::image:
        case Kind::shape:
        case Kind::material:
        case Kind::spinner:
            drawLeaf(n, frame, ctx, prop);
            return;
        case Kind::textField:
            placeTextField(n, frame, ctx);
            return;
        case Kind::list:
            placeList(n, frame, ctx);
            return;
        case Kind::scroll:
            placeScroll(n, frame, ctx);
            return;
        case Kind::group:
        case Kind::zstack: {
            // Each child is measured with this node's proposal, not with the frame, and then
            // aligned in the full frame. All children share one frame, so placing them in paint
            // order does not move them.
            auto placeKid = [&](size_t i) {
                Size c = measure(*n.kids[i], prop);
                Context k = ctx;
                k.proposal = prop;
                place(*n.kids[i], aligned(frame, c, e.alignment), k);
            };
            // paintOrder gives a reordering when there is one; otherwise the declared order is
            // used.
            if (auto order = paintOrder(n.kids)) {
                for (size_t i : *order) placeKid(i);
            } else {
                for (size_t i = 0; i < n.kids.size(); ++i) placeKid(i);
            }
            return;
        }
        // A lazy stack without lazy data is laid out as an ordinary stack.
        case Kind::lazyStack:
            if (n.lazy) {
                placeLazy(n, frame, ctx, prop);
                return;
            }
            [[fallthrough]];
        // Along the axis, children follow one another with spacing between them; across the axis,
        // each is aligned in the frame. For example, horizontal widths 20 and 30 with spacing 8
        // put the second child at minX + 28.
        case Kind::stack: {
            Axis a = e.axis;
            auto sizes = stackSizes(n, prop);
            auto rectAt = [&](size_t i, double pos) -> Rect {
                Size s = sizes[i];
                if (a == Axis::horizontal)
                    return {pos, frame.minY() + alignOffset(e.alignment.vertical, frame.height(), s.height),
                            s.width, s.height};
                return {frame.minX() + alignOffset(e.alignment.horizontal, frame.width(), s.width), pos,
                        s.width, s.height};
            };
            double pos = a == Axis::horizontal ? frame.minX() : frame.minY();
            auto order = paintOrder(n.kids);
            if (!order) {
                for (size_t i = 0; i < sizes.size(); ++i) {
                    Rect r = rectAt(i, pos);
                    pos += along(a, sizes[i]) + e.spacing;
                    place(*n.kids[i], r, ctx);
                }
                return;
            }
            // Positions are computed in declared order before placing in paint order, so a
            // reordering changes only what is emitted first, never where a child stands.
            std::vector<Rect> rects(sizes.size());
            for (size_t i = 0; i < sizes.size(); ++i) {
                rects[i] = rectAt(i, pos);
                pos += along(a, sizes[i]) + e.spacing;
            }
            for (size_t i : *order) place(*n.kids[i], rects[i], ctx);
            return;
        }
        case Kind::modifier:
            // A modifier passes its proposal on, so a wrapped child sees the same proposal as an
            // unwrapped one.
            ctx.proposal = prop;
            placeModifier(n, frame, ctx);
            return;
        case Kind::memo:
            placeMemo(n, frame, ctx, prop);
            return;
    }
}

void LayoutPass::placeModifier(const RNode& n, const Rect& frame, Context ctx) {
    const Element& e = *n.el;
    const RNode& child = *n.kids[0];
    const ProposedSize prop = ctx.proposal.value_or(ProposedSize{frame.width(), frame.height()});
    ctx.proposal = prop;
    // This storage must stay alive until the final place of the child returns, because ctx.clips
    // may point at it.
    Context::ClipLink clipLink;  // a clip's, for the placement of the child below
    // A gesture answers within the content shape beneath it.
    auto emitRegionWith = [&](auto&& fill) {
        // Regions are emitted only when hit testing is on and this pass has an output list; a dry
        // pass emits none.
        if (!ctx.hitTesting || !out_) return;
        fill(newRegion(n, frame, ctx));
    };
    auto emitGesture = [&](auto&& fill) {
        emitRegionWith([&](HitRegion& r) {
            fill(r);
            // The gesture's shape is set after the caller's fill, so gestureShape(child) always
            // wins over anything the fill sets.
            r.shape = gestureShape(child);
        });
    };
    switch (e.mod) {
        case Mod::frame:
        case Mod::flexFrame: {
            ProposedSize inner = childProposal(n, prop);
            Size c = measure(child, inner);
            ctx.proposal = inner;
            place(child, aligned(frame, c, e.alignment), ctx);
            return;
        }
        case Mod::fixedSize: {
            ProposedSize inner = childProposal(n, prop);
            Size c = measure(child, inner);
            ctx.proposal = inner;
            place(child, aligned(frame, c, Alignment::center()), ctx);
            return;
        }
        case Mod::padding: {
            ctx.proposal = childProposal(n, prop);
            // The insets shrink the frame and the size is clamped at zero. For example, width 100
            // with leading 10 and trailing 12 gives an inner width of 78, starting at minX + 10.
            Rect inner{frame.minX() + e.insets.leading, frame.minY() + e.insets.top,
                       std::max(0.0, frame.width() - e.insets.leading - e.insets.trailing),
                       std::max(0.0, frame.height() - e.insets.top - e.insets.bottom)};
            place(child, inner, ctx);
            return;
        }
        case Mod::background:
        case Mod::overlay: {
            const RNode& deco = *n.kids[1];
            // The decoration is measured against the frame, and its proposal is cleared so that it
            // gets its own size.
            Size d = measure(deco, {frame.width(), frame.height()});
            Rect decoRect = aligned(frame, d, e.alignment);
            Context decoCtx = ctx;
            decoCtx.proposal.reset();
            // Background is placed before the child and overlay after it, so their content is
            // emitted in that order around the child's.
            if (e.mod == Mod::background) place(deco, decoRect, decoCtx);
            place(child, frame, ctx);
            if (e.mod == Mod::overlay) place(deco, decoRect, decoCtx);
            return;
        }
        case Mod::opacity:
            // Cases that break fall through to the final place of the child, using this adjusted
            // context.
            ctx.opacity *= e.amount;
            break;
        case Mod::scale: {
            // Scales about the anchor point, so that the point stays where it is. For example,
            // with ox 0, sx 1, a frame from 0 to 100, anchor 0.5 and scale 2: axp is 50, ox
            // becomes -50, sx becomes 2, and map(50) still gives 50.
            double axp = frame.minX() + frame.width() * e.anchor.x;
            double ayp = frame.minY() + frame.height() * e.anchor.y;
            ctx.ox += ctx.sx * axp * (1 - e.scale.width);
            ctx.oy += ctx.sy * ayp * (1 - e.scale.height);
            ctx.sx *= e.scale.width;
            ctx.sy *= e.scale.height;
            break;
        }
        case Mod::offset:
            // The offset is multiplied by the current scale, so it is measured in the node's own
            // units.
            ctx.ox += ctx.sx * e.offsetBy.x;
            ctx.oy += ctx.sy * e.offsetBy.y;
            break;
        case Mod::clip:
            ctx.addClip(clipLink, {ctx.map(frame), e.shape});
            // The hint is kept for a later shadow whose child has no outline of its own.
            ctx.clipShapeHint = e.shape;
            break;
        case Mod::shadow:
            // The shadow is emitted before the child, because the child is placed only after the
            // switch.
            drawShadow(n, frame.offsetBy(e.offsetBy.x, e.offsetBy.y), ctx,
                       outlineOf(child).value_or(ctx.clipShapeHint));
            break;
        case Mod::help:
            emitRegionWith([&](HitRegion& r) { r.help = e.label; });
            break;
        case Mod::accessibility:
            emitRegionWith([&](HitRegion& r) {
                r.accessibilityLabel = e.label;
                r.accessibilityButton = e.flag;
            });
            break;
        case Mod::contentShape:
            emitRegionWith([&](HitRegion& r) {
                r.shape = e.shape;
                r.blocksOnly = true;
            });
            break;
        case Mod::hitTesting:
            if (!e.flag) ctx.hitTesting = false;
            break;
        case Mod::hover:
            emitGesture([&](HitRegion& r) {
                if (auto h = e.handlerAs<std::function<void(bool)>>()) r.onHover = *h;
            });
            break;
        case Mod::tap:
            emitGesture([&](HitRegion& r) {
                if (auto a = e.handlerAs<std::function<void()>>()) r.onTap = *a;
                r.tapCount = e.tapCount;
            });
            break;
        case Mod::rightClick:
            emitGesture([&](HitRegion& r) {
                if (auto a = e.handlerAs<std::function<void()>>()) r.onRightClick = *a;
            });
            break;
        case Mod::contextMenu:
            emitGesture([&](HitRegion& r) {
                if (auto m = e.handlerAs<std::function<Menu()>>()) r.contextMenu = *m;
            });
            break;
        case Mod::drag:
            emitGesture([&](HitRegion& r) {
                r.drag = e.drag;
                r.highPriorityDrag = e.highPriority;
            });
            break;
        case Mod::focusable:
            emitRegionWith([&](HitRegion& r) {
                r.focusable = true;
                if (auto k = e.handlerAs<KeyHandler>()) r.keyHandler = *k;
            });
            break;
        case Mod::cursor:
            emitRegionWith([&](HitRegion& r) {
                r.cursor = e.extras().cursorKind;
                r.blocksOnly = true;
            });
            break;
        case Mod::appear:
            if (auto a = e.handlerAs<std::function<void()>>(); a && *a) {
                // Inside a memo's recording, a null placeholder reserves a slot, and the Appear
                // entry keeps that slot's index.
                result_.appears[n.path()] =
                    recording_ ? LayoutResult::Appear{a, recording_, recording_->appears.size()}
                               : LayoutResult::Appear{a};
                if (recording_) recording_->appears.push_back(nullptr);
            }
            break;
        case Mod::disappear:
            if (auto a = e.handlerAs<std::function<void()>>(); a && *a) {
                // A later node with the same path replaces this handler.
                result_.disappears[n.path()] = *a;
                if (recording_) recording_->disappears.emplace_back(n.path(), *a);
            }
            break;
        case Mod::frameReport:
            if (auto f = e.handlerAs<std::function<void(Rect)>>(); f && *f && out_) {
                // Stores the address of the node's path and the frame in mapped coordinates.
                result_.frameReports.push_back({&n.path(), ctx.map(frame), f});
                if (recording_) recording_->elements.push_back(n.el);
            }
            break;
        case Mod::animation:
            // Recorded in every pass, including dry ones.
            result_.animationKeys.push_back({&n.path(), e.label, e.animationValue});
            break;
        case Mod::rotation:
            ctx.rotation += e.amount;
            break;
        case Mod::zIndex:
        case Mod::environment:
        case Mod::disabled:
        // Nothing to do here; ids are recorded by place for the dry placement.
        case Mod::id:
            break;
    }
    place(child, frame, ctx);
}

void LayoutPass::placeScroll(const RNode& n, const Rect& frame, Context ctx) {
    const Element& e = *n.el;
    const Axis a = e.axis;
    const RNode& content = *n.kids[0];
    // The content is measured with no limit along the axis and the frame's size across it. The
    // across size is then forced to the frame's.
    Size cs = measure(content, makeProposal(a, std::nullopt, across(a, Size{frame.width(), frame.height()})));
    if (a == Axis::horizontal) {
        cs.height = frame.height();
    } else {
        cs.width = frame.width();
    }
    // A controller carried by the element is used first; otherwise one is found by path. Storing
    // it back under the path lets later passes find the same controller.
    auto controller = e.extras().scroller ? e.extras().scroller : scrollerFor(in_.scrollers, n.path());
    in_.scrollers[n.path()] = controller;
    double viewport = along(a, Size{frame.width(), frame.height()});
    // With content 500 tall in a viewport of 200, the offset may reach 300; content smaller than
    // the viewport gives 0.
    double maxOffset = std::max(0.0, along(a, cs) - viewport);
    // Only the pass that draws takes the request: the dry placement below, which finds where the
    // target stands, must leave the requests of nested scroll views for their own turn.
    std::optional<ScrollController::Request> request;
    if (out_) request = controller->takeRequest();
    if (request) {
        std::optional<double> targetPos = request->offset;
        // With no explicit offset, the request names a child id whose frame a dry pass must find.
        if (!targetPos) {
            // Find where the child stands: a placement into nothing, at the content's origin.
            LayoutResult dryResult;
            LayoutPass dry(in_, dryResult, nullptr);
            dry.owner_ = this;
            Context dryCtx;
            dryCtx.proposal = makeProposal(a, std::nullopt, across(a, Size{frame.width(), frame.height()}));
            dry.place(content, Rect{{0, 0}, cs}, dryCtx);
            if (auto it = dry.idFrames_.find(request->childID); it != dry.idFrames_.end()) {
                const Rect& target = it->second;
                double anchor = a == Axis::horizontal ? request->anchor.x : request->anchor.y;
                // Puts the target's anchor point at the viewport's anchor point. For example,
                // vertically with target minY 400, height 40, anchor 0.5 and viewport 200: 400 +
                // 20 − 100 = 320, which the clamp below cuts to maxOffset.
                targetPos = (a == Axis::horizontal ? target.minX() + target.width() * anchor
                                                   : target.minY() + target.height() * anchor) -
                            viewport * anchor;
            }
        }
        // An id the dry pass did not find leaves targetPos empty, and no scroll happens.
        if (targetPos) {
            double from = along(a, Size{controller->offset().x, controller->offset().y});
            double to = std::clamp(*targetPos, 0.0, maxOffset);
            controller->setOffset(a == Axis::horizontal ? Point{to, 0} : Point{0, to});
            // An animation record is added only when the offset really changes.
            if (request->animation && from != to) {
                result_.scrollAnimations.push_back(
                    {n.path() + "#scroll", *request->animation, std::to_string(from), std::to_string(to)});
            }
        }
    }
    Point off = controller->offset();
    // The offset is re-clamped on every pass, so content that shrinks pulls a stale offset back
    // into range. The offset on the other axis is zeroed.
    double cur = std::clamp(a == Axis::horizontal ? off.x : off.y, 0.0, maxOffset);
    controller->setOffset(a == Axis::horizontal ? Point{cur, 0} : Point{0, cur});
    result_.scrollInfo[n.path()] = {a, along(a, cs), viewport};

    HitRegion r;
    r.scrollPath = n.path();
    r.scrollAxis = a;
    r.enabled = !e.extras().scrollDisabled;
    emitRegion(n, frame, ctx, std::move(r));
    if (out_ && ctx.hitTesting && e.extras().scrollDisabled) out_->regions.back().enabled = false;
    Context::ClipLink clipLink;
    // Clips the content to the viewport; clipLink stays in scope through the placement of the
    // content below.
    ctx.addClip(clipLink, {ctx.map(frame), Shape::rect()});
    // The content is shifted back by the offset. For example, a frame at minY 50 with offset 120
    // puts the content's top at -70.
    Rect contentRect = a == Axis::horizontal ? Rect{frame.minX() - cur, frame.minY(), cs.width, cs.height}
                                             : Rect{frame.minX(), frame.minY() - cur, cs.width, cs.height};
    ctx.proposal = makeProposal(a, std::nullopt, across(a, Size{frame.width(), frame.height()}));
    place(content, contentRect, ctx);
}

}  // namespace qv
