// Measuring, SwiftUI's way: a size proposed to each node, the node's answer, cached per proposal.
#include <algorithm>
#include <cmath>

#include "ui/LayoutRules.h"

namespace qv {

namespace {

using Kind = Element::Kind;
using Mod = Element::Mod;
using layout::across;
using layout::along;
using layout::fontOf;
using layout::idealTextWidth;
using layout::makeProposal;
using layout::makeSize;
using layout::textFits;
using layout::textLines;

// The flexible frame's rule for one dimension, as SwiftUI documents it.
double flexDimension(std::optional<double> mn, std::optional<double> mx, std::optional<double> proposed,
                     double child) {
    // With neither bound the frame hugs its content. With both, the proposal (or the child's size
    // when there is none) is clamped; max(mn, mx) keeps clamp's low end at or below its high end,
    // so a maximum below the minimum yields the minimum. Example: mn 50, mx 100, proposed 200
    // gives 100.
    if (!mn && !mx) return child;
    double p = proposed.value_or(child);
    if (mn && mx) return std::clamp(p, *mn, std::max(*mn, *mx));
    // Only a minimum, offered less than the child wants: the frame shrinks to the proposal but not
    // below the minimum. Example: child 80, proposed 40, minimum 60 gives 60.
    if (mn && p < child) return std::max(p, *mn);
    // Only a maximum, offered more than the child wants: the frame grows to the proposal but not
    // past the maximum. Example: child 80, proposed 200, maximum 150 gives 150.
    if (mx && p > child) return std::min(p, *mx);
    // Reached when there is no proposal (p equals child) or the proposal sits on the child's side.
    // Example: child 80, proposed 120, minimum 60 gives 80.
    if (mn) return std::max(child, *mn);
    if (mx) return std::min(child, *mx);
    return child;
}

// A missing proposal becomes the ideal, which may itself be missing. The maximum is applied before
// the minimum, so the minimum wins when they conflict. Example: proposed 300, max 200, min 250
// gives 250.
std::optional<double> clampProposal(std::optional<double> p, std::optional<double> mn,
                                    std::optional<double> mx, std::optional<double> ideal) {
    if (!p) return ideal;
    double v = *p;
    if (mx) v = std::min(v, *mx);
    if (mn) v = std::max(v, *mn);
    return v;
}

// A missing dimension stays missing (unbounded). Otherwise the result is floored at zero, so 10
// minus 24 insets proposes 0.
std::optional<double> minus(std::optional<double> v, double d) {
    if (!v) return v;
    return std::max(0.0, *v - d);
}

// Whether a modifier proposes its content what it was proposed and takes the content's answer.
bool takesContentSize(Mod m) {
    // Frames, padding and fixedSize change either the proposal or the answer. Every other modifier
    // proposes straight through and returns its first child's size.
    return m != Mod::frame && m != Mod::flexFrame && m != Mod::padding && m != Mod::fixedSize;
}

}  // namespace

// Looks through pass-through modifier wrappers, so that node and all its wrappers share one cache
// entry on the innermost content.
Size LayoutPass::measure(const RNode& node, const ProposedSize& p) {
    // Most modifiers answer with their content's size for the very proposal they were given: the
    // content's answer, cached there, is theirs.
    const RNode* n = &node;
    while (n->el->kind == Kind::modifier && takesContentSize(n->el->mod)) n = n->kids[0].get();
    // A missing dimension is keyed as -1, so "no proposal" and each concrete proposal get separate
    // cache entries.
    const double w = p.width.value_or(-1.0), h = p.height.value_or(-1.0);
    if (const Size* known = n->cache.find(w, h)) return *known;
    // Measures the unwrapped node n, not the node passed in. A wrapper skipped above is never
    // measured on its own.
    Size s = measureUncached(*n, p);
    n->cache.add(w, h, s);
    return s;
}

// A plain stack's children are all built, so each index maps directly to its child node.
LayoutPass::StackSizes LayoutPass::stackSizes(const RNode& n, const ProposedSize& p) {
    return shareAlong(n.el->axis, n.el->spacing, n.kids.size(), p,
                      [&](size_t i) -> const RNode* { return n.kids[i].get(); });
}

// Returns one size per child in child order. Callers give kidAt, which may return null for a child
// that cannot be measured.
template <class KidAt>
LayoutPass::StackSizes LayoutPass::shareAlong(Axis axis, double spacing, size_t count, const ProposedSize& p,
                                              KidAt kidAt) {
    StackSizes sizes(count);
    if (count == 0) return sizes;
    // A lazy stack's child that resolves to nothing keeps its place, empty.
    auto measureKid = [&](size_t i, const ProposedSize& q) {
        const RNode* k = kidAt(i);
        return k ? measure(*k, q) : Size{0, 0};
    };
    auto al = along(axis, p);
    auto ac = across(axis, p);
    // With no length, or an infinite one, there is nothing to share: every child gets the same
    // along-axis proposal and answers independently.
    if (!al || std::isinf(*al)) {
        for (size_t i = 0; i < count; ++i) sizes[i] = measureKid(i, makeProposal(axis, al, ac));
        return sizes;
    }
    // Gaps come off first. Example: 300 points, 3 children, spacing 8 leaves 284.
    double remaining = *al - spacing * double(count - 1);
    SmallArray<double, 16> flex(count);
    for (size_t i = 0; i < count; ++i) {
        // Flexibility is the along-axis size at an infinite proposal minus the size at zero. A
        // fixed-size child scores 0. These two probes land in each child's cache beside the final
        // measurement.
        double mn = along(axis, measureKid(i, makeProposal(axis, 0.0, ac)));
        double mx = along(axis, measureKid(i, makeProposal(axis, kInfinity, ac)));
        flex[i] = mx - mn;
    }
    // The least flexible first, in their own order among equals (an insertion sort: stacks are short).
    SmallArray<size_t, 16> order(count);
    for (size_t i = 0; i < count; ++i) {
        size_t j = i;
        // The strict comparison keeps children of equal flexibility in their original order.
        // Example: flexibilities [5, 0, 5] give the order [1, 0, 2].
        for (; j > 0 && flex[i] < flex[order[j - 1]]; --j) order[j] = order[j - 1];
        order[j] = i;
    }
    // Spacers yield: the other children share what is left once the spacers' minimums are set
    // aside, and the spacers take what remains after them.
    auto isSpacer = [&](size_t i) {
        const RNode* k = kidAt(i);
        return k && k->el->kind == Kind::spacer;
    };
    // Only called for indices that passed isSpacer, so kidAt(i) is non-null here. A spacer without
    // minLength counts 8.
    auto minimumOf = [&](size_t i) { return kidAt(i)->el->extras().minLength.value_or(8); };
    size_t left = 0, spacers = 0;
    double spacerMinimums = 0;
    for (size_t i = 0; i < count; ++i) {
        if (isSpacer(i)) {
            spacerMinimums += minimumOf(i);
            ++spacers;
        } else {
            ++left;
        }
    }
    // Spacer minimums are reserved before any other child is offered space, so the other children
    // cannot squeeze spacers below their minimum.
    remaining -= spacerMinimums;
    for (size_t i : order) {
        if (isSpacer(i)) continue;
        // Each child is offered an even share of what is still unclaimed. A rigid child that takes
        // less than its share leaves more for the more flexible children that follow. Example: 284
        // among 3, the first takes 40, the next is offered 244/2 = 122. The share is floored at
        // zero when children overran.
        double share = std::max(0.0, remaining / double(left));
        sizes[i] = measureKid(i, makeProposal(axis, share, ac));
        remaining -= along(axis, sizes[i]);
        --left;
    }
    for (size_t i : order) {
        if (!isSpacer(i)) continue;
        const double minimum = minimumOf(i);
        // Spacers split what is left plus their reserved minimums. Each spacer then returns its
        // own minimum to the pool. Example: 20 left, two spacers of minimum 8: the first is
        // offered 18, leaving 10 and 8 reserved, so the second is also offered 18.
        double share = std::max(0.0, (remaining + spacerMinimums) / double(spacers));
        sizes[i] = measureKid(i, makeProposal(axis, share, ac));
        remaining -= along(axis, sizes[i]) - minimum;
        spacerMinimums -= minimum;
        --spacers;
    }
    return sizes;
}

// Writes one size per child into the lazy state rather than returning them. lz.proposal is set to
// the single proposal the sizes answer when every child was measured independently, and cleared
// when a length was shared out.
void LayoutPass::lazyStackSizes(const RNode& n, const ProposedSize& p) {
    const Axis axis = n.el->axis;
    LazyChildren& lz = *n.lazy;
    const size_t count = lz.size();
    auto al = along(axis, p);
    // Offered no length along the row, each child answers alone: one unbuilt answers from what was
    // kept of it.
    if (!al || std::isinf(*al)) {
        const ProposedSize q = makeProposal(axis, al, across(axis, p));
        // The kept record can be reused only when it was made for this exact proposal. Children
        // with their own entries (placeOf) are then re-measured in ascending index order; placeOf
        // is copied so the stored order is left untouched.
        if (lz.aligned && lz.record->proposal == q) {
            // Most of a long row answers at once with the sizes kept; the children with entries of
            // their own, in their order, one by one.
            std::copy(lz.record->sizes.begin(), lz.record->sizes.end(), lz.sizes.begin());
            std::vector<size_t> places = lz.placeOf;
            std::sort(places.begin(), places.end());
            for (size_t i : places) lz.sizes[i] = lazyChildSize(n, i, q);
        } else {
            for (size_t i = 0; i < count; ++i) lz.sizes[i] = lazyChildSize(n, i, q);
        }
        lz.proposal = q;
        return;
    }
    // A length to share: every child has its say, built.
    lz.proposal.reset();
    const StackSizes sizes =
        shareAlong(axis, n.el->spacing, count, p, [&](size_t i) { return measurableChild(n, i); });
    std::copy(sizes.begin(), sizes.end(), lz.sizes.begin());
}

Size LayoutPass::measureUncached(const RNode& n, const ProposedSize& p) {
    const Element& e = *n.el;
    switch (e.kind) {
        case Kind::empty:
        case Kind::view:
        case Kind::stateful:
            // These kinds take no space of their own.
            return {0, 0};
        case Kind::spacer: {
            double mn = e.extras().minLength.value_or(8);
            // Outside a stack a spacer fills the proposal, with 0 where none is given. Inside one
            // it is at least its minimum along the stack's axis and 0 across. Example: proposed 50
            // with minimum 8 gives 50; no proposal gives 8.
            if (!n.parentAxis) return {p.width.value_or(0), p.height.value_or(0)};
            double a = std::max(mn, along(*n.parentAxis, p).value_or(mn));
            return makeSize(*n.parentAxis, a, 0);
        }
        case Kind::divider: {
            // A divider is one point thick across its stack's axis: 1 wide in a horizontal stack,
            // 1 tall otherwise. The other side spans the proposal.
            if (n.parentAxis == Axis::horizontal) return {1, p.height.value_or(0)};
            return {p.width.value_or(0), 1};
        }
        case Kind::text: {
            Font f = fontOf(n);
            double lh = textmetrics::lineHeight(f);
            double ideal = idealTextWidth(n, f);
            // Text that fits at its ideal width stays on one line. Otherwise it wraps at the
            // proposed width and answers with the widest line and the line count times the line
            // height. Example: 3 lines of height 16 give a height of 48.
            if (textFits(ideal, p.width)) return {ideal, lh};
            auto lines = textLines(n, f, *p.width);
            double w = 0;
            for (const auto& l : lines) w = std::max(w, l.width);
            return {w, lh * double(lines.size())};
        }
        case Kind::image: {
            // 32 by 32 unless it is a symbol, which takes its font size square, or has a non-empty
            // bitmap, which takes the bitmap's width and height.
            Size intrinsic{32, 32};
            if (e.imageKind == ImageKind::symbol) {
                double s = fontOf(n).size;
                intrinsic = {s, s};
            } else if (e.extras().bitmap && !e.extras().bitmap->isEmpty()) {
                intrinsic = {double(e.extras().bitmap->width), double(e.extras().bitmap->height)};
            }
            if (!e.resizable) return intrinsic;
            // Resizable with no content mode: the image stretches to the proposal, keeping its
            // intrinsic size where a dimension is missing.
            if (!e.extras().contentMode)
                return {p.width.value_or(intrinsic.width), p.height.value_or(intrinsic.height)};
            // A missing dimension gives an infinite factor. Fit takes the smaller factor, which is
            // then the finite one. Fill would pick infinity, so the next line falls back to the
            // finite factor, and to 1 when both are missing. Example: 32x32 proposed 100x50: fit
            // gives 50x50, fill gives 100x100.
            double sx = p.width ? *p.width / intrinsic.width : kInfinity;
            double sy = p.height ? *p.height / intrinsic.height : kInfinity;
            double s = e.extras().contentMode == ContentMode::fit ? std::min(sx, sy) : std::max(sx, sy);
            if (std::isinf(s)) s = std::isinf(sx) ? sy : sx;
            if (std::isinf(s)) s = 1;
            return {intrinsic.width * s, intrinsic.height * s};
        }
        case Kind::shape:
        case Kind::material:
            // Shapes and materials take whatever is proposed, 10 in a missing dimension.
            return {p.width.value_or(10), p.height.value_or(10)};
        case Kind::spinner:
            return {32, 32};
        case Kind::textField: {
            Font f = fontOf(n);
            // Without a proposed width, a text field is as wide as its label text but at least
            // 120. Its height is one line plus 4.
            return {p.width.value_or(std::max(120.0, textmetrics::width(e.label, f))),
                    textmetrics::lineHeight(f) + 4};
        }
        case Kind::list: {
            double h = 0, w = 0;
            // Height is the sum of the fixed row heights. Width is the widest row, each row
            // measured at its own height. Both are overridden by the proposal where one is given.
            for (size_t i = 0; i < e.extras().list->rows.size(); ++i) {
                h += e.extras().list->rows[i].height;
                w = std::max(w, measure(*n.kids[i], {p.width, e.extras().list->rows[i].height}).width);
            }
            return {p.width.value_or(w), p.height.value_or(h)};
        }
        case Kind::scroll: {
            Axis a = e.axis;
            // Content is offered unlimited length along the scroll axis. The scroll view takes the
            // proposed length unless it is missing or infinite, and is no wider across than its
            // content. Example: a vertical scroll proposed 300x400 with content 280x1200 answers
            // 280x400.
            Size content = measure(*n.kids[0], makeProposal(a, std::nullopt, across(a, p)));
            double al = along(a, p).value_or(along(a, content));
            if (std::isinf(al)) al = along(a, content);
            double ac = across(a, p) ? std::min(across(a, content), *across(a, p)) : across(a, content);
            if (across(a, p) && std::isinf(*across(a, p))) ac = across(a, content);
            return makeSize(a, al, ac);
        }
        case Kind::group:
        case Kind::zstack: {
            // Every child gets the same proposal, and the result is the largest width and the
            // largest height among them; with no children it is 0x0.
            Size s{0, 0};
            for (const auto& k : n.kids) {
                Size c = measure(*k, p);
                s.width = std::max(s.width, c.width);
                s.height = std::max(s.height, c.height);
            }
            return s;
        }
        case Kind::stack:
        case Kind::lazyStack: {
            Axis a = e.axis;
            // Sums lengths along the axis with one spacing between neighbours and takes the
            // largest cross size. Example: 40, 60 and 20 with spacing 8 give 136.
            auto total = [&](const Size* from, const Size* to) {
                double al = 0, ac = 0;
                for (const Size* s = from; s != to; ++s) {
                    al += along(a, *s);
                    ac = std::max(ac, across(a, *s));
                }
                if (to != from) al += e.spacing * double(to - from - 1);
                return makeSize(a, al, ac);
            };
            // A lazy stack's sizes are written where placing it reads them.
            if (n.lazy) {
                lazyStackSizes(n, p);
                return total(n.lazy->sizes.data(), n.lazy->sizes.data() + n.lazy->size());
            }
            const StackSizes sizes = stackSizes(n, p);
            return total(sizes.begin(), sizes.end());
        }
        case Kind::modifier:
            return measureModifier(n, p);
        case Kind::memo:
            return measureMemo(n, p);
    }
    return {0, 0};
}

// frame replaces the proposal in each dimension it fixes. flexFrame clamps it to its bounds.
// padding removes the insets. fixedSize drops the width (flag) or height (flag2) so the child
// answers at its ideal size. Any other modifier passes the proposal through.
ProposedSize LayoutPass::childProposal(const RNode& n, const ProposedSize& p) {
    const Element& e = *n.el;
    switch (e.mod) {
        case Mod::frame:
            return {e.width ? e.width : p.width, e.height ? e.height : p.height};
        case Mod::flexFrame:
            return {
                clampProposal(p.width, e.extras().minWidth, e.extras().maxWidth, e.extras().idealWidth),
                clampProposal(p.height, e.extras().minHeight, e.extras().maxHeight, e.extras().idealHeight)};
        case Mod::padding:
            return {minus(p.width, e.insets.leading + e.insets.trailing),
                    minus(p.height, e.insets.top + e.insets.bottom)};
        case Mod::fixedSize:
            return {e.flag ? std::nullopt : p.width, e.flag2 ? std::nullopt : p.height};
        default:
            return p;
    }
}

Size LayoutPass::measureModifier(const RNode& n, const ProposedSize& p) {
    const Element& e = *n.el;
    // Only kids[0] is measured. For modifiers with a second child, such as background and overlay,
    // the size comes from the wrapped content alone.
    Size c = measure(*n.kids[0], childProposal(n, p));
    switch (e.mod) {
        case Mod::frame:
            // A fixed dimension overrides the child's answer; a missing one reports the child's
            // size.
            return {e.width.value_or(c.width), e.height.value_or(c.height)};
        case Mod::flexFrame:
            return {flexDimension(e.extras().minWidth, e.extras().maxWidth, p.width, c.width),
                    flexDimension(e.extras().minHeight, e.extras().maxHeight, p.height, c.height)};
        case Mod::padding:
            // Example: a 50-point-wide label with 9 points on each side answers 68 wide.
            return {c.width + e.insets.leading + e.insets.trailing,
                    c.height + e.insets.top + e.insets.bottom};
        default:
            return c;
    }
}

}  // namespace qv
