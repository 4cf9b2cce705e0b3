// Rules of the layout pass that more than one of its steps reads (LayoutRules.h).
#include "ui/LayoutRules.h"

namespace qv::layout {

using Kind = Element::Kind;
using Mod = Element::Mod;

// The element's own font wins over the environment's, and a 13-point system font is used when
// neither sets one.
Font fontOf(const RNode& n) {
    return n.el->extras().fontValue.value_or(n.env.font.value_or(Font::system(13)));
}

double idealTextWidth(const RNode& n, const Font& f) {
    // A negative width marks a node not yet measured; the first call stores the measured width on
    // the node, so later proposals reuse it.
    if (n.textWidth < 0) n.textWidth = textmetrics::width(n.el->label, f, n.el->extras().tracking);
    return n.textWidth;
}

bool textFits(double idealWidth, std::optional<double> width) {
    // No offered width means unbounded, so the text always fits; the 1e-9 slack keeps a width
    // equal to the ideal one, up to rounding, from counting as too narrow.
    return !width || idealWidth <= *width + 1e-9;
}

std::vector<textmetrics::Line> textLines(const RNode& n, const Font& f, double width) {
    const Element& e = *n.el;
    // A line limit set on the element overrides one inherited from the environment.
    const std::optional<int> limit = e.extras().lineLimitValue ? e.extras().lineLimitValue : n.env.lineLimit;
    // A limit of exactly one line cuts the tail and yields a single line rather than wrapping.
    if (limit == 1) return {textmetrics::truncateTail(e.label, f, width, e.extras().tracking)};
    // Without any limit, 0 is passed to wrap as the line count.
    return textmetrics::wrap(e.label, f, width, limit.value_or(0), e.extras().tracking);
}

// A solid color fills only the color; a gradient resolves each of its colors for the scheme in
// order and copies its start and end points unchanged.
ResolvedPaint resolvePaint(const Paint& p, ColorScheme scheme) {
    ResolvedPaint r;
    if (const Color* c = std::get_if<Color>(&p)) {
        r.color = c->resolve(scheme);
    } else {
        const Gradient& g = std::get<Gradient>(p);
        r.isGradient = true;
        for (const Color& c : g.colors) r.stops.push_back(c.resolve(scheme));
        r.start = g.start;
        r.end = g.end;
    }
    return r;
}

MemoUse memoUse(const Element& e) {
    switch (e.kind) {
        case Kind::empty:
        case Kind::group:
        case Kind::stack:
        case Kind::zstack:
        case Kind::spacer:
        case Kind::divider:
        case Kind::text:
        case Kind::image:
        case Kind::shape:
        case Kind::material:
        case Kind::spinner:
        // A state tells its changes through the invalidation it is given; a memo inside another
        // passes its content's use on to the outer one.
        case Kind::stateful:
        case Kind::memo:
            return MemoUse::reuse;
        // The host's scroll offsets, focus and drags; what is in sight.
        case Kind::scroll:
        case Kind::lazyStack:
        case Kind::textField:
        case Kind::list:
            return MemoUse::buildInPlace;
        // A view object's members, which it reads in its body.
        case Kind::view:
            return MemoUse::build;
        case Kind::modifier:
            switch (e.mod) {
                case Mod::frame:
                case Mod::flexFrame:
                case Mod::padding:
                case Mod::background:
                case Mod::overlay:
                case Mod::opacity:
                case Mod::scale:
                case Mod::offset:
                case Mod::zIndex:
                case Mod::shadow:
                case Mod::help:
                case Mod::contentShape:
                case Mod::hitTesting:
                case Mod::disabled:
                case Mod::hover:
                case Mod::tap:
                case Mod::rightClick:
                case Mod::contextMenu:
                case Mod::drag:
                case Mod::appear:
                case Mod::disappear:
                case Mod::frameReport:
                case Mod::animation:
                case Mod::environment:
                case Mod::fixedSize:
                case Mod::rotation:
                case Mod::focusable:
                case Mod::cursor:
                case Mod::accessibility:
                    return MemoUse::reuse;
                // A clip stands in the content's coordinates; an id is where a scroll target is
                // looked for.
                case Mod::clip:
                case Mod::id:
                    return MemoUse::buildInPlace;
            }
    }
    // Any kind or modifier the switches do not name falls through to here and is built every time.
    return MemoUse::build;
}

std::optional<Shape> outlineOf(const RNode& n) {
    const Element& e = *n.el;
    // A shape node is its own outline.
    if (e.kind == Kind::shape) return e.shape;
    // Apart from shapes, only a modifier with content can have an outline; any other node gives
    // none.
    if (e.kind != Kind::modifier || n.kids.empty()) return std::nullopt;
    switch (e.mod) {
        case Mod::clip:
            return e.shape;
        case Mod::background:
            // The second child's outline is tried first, and the first child's is used only when
            // the second has none.
            if (auto s = outlineOf(*n.kids[1])) return s;
            return outlineOf(*n.kids[0]);
        case Mod::frame:
        case Mod::opacity:
        case Mod::id:
        case Mod::environment:
        case Mod::help:
        case Mod::accessibility:
        case Mod::hover:
        case Mod::tap:
        case Mod::rightClick:
        case Mod::contextMenu:
        case Mod::contentShape:
        case Mod::hitTesting:
        case Mod::disabled:
        case Mod::cursor:
            // These modifiers keep their content's frame, so their outline is their first child's.
            return outlineOf(*n.kids[0]);
        default:
            // Every other modifier, such as padding or offset, yields no outline.
            return std::nullopt;
    }
}

}  // namespace qv::layout
