/*
 * Turns a display list into a complete SVG document. `render` writes the header and an optional
 * background, then hands the ops to `renderGroup`. `renderGroup` skips ops that are invisible or
 * cut away entirely. For each remaining op it opens its clip groups and rotation, writes elements
 * for its kind, then closes them in reverse order. Every coordinate goes through `number()` and
 * every piece of text through `escape()`. Clip, gradient and filter ids come from one `Writer` per
 * group, so they are distinct within that group; separate groups differ only if given different
 * prefixes.
 */
#include "ui/SvgRenderer.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "ui/EmbeddedBitmap.h"
#include "ui/FontFaces.h"
#include "ui/SymbolDrawings.h"

namespace qv {

namespace {

// Adds nothing at 0.999 or above, so near-opaque paint carries no attribute; negative values are
// written as 0. For example, ("fill-opacity", 0.5) gives ` fill-opacity="0.5"`.
std::string opacityAttr(const char* name, double a) {
    if (a >= 0.999) return {};
    return std::string(" ") + name + "=\"" + SvgRenderer::number(std::max(0.0, a)) + "\"";
}

// Carries the stream, the id prefix and one counter shared by gradients, clips and filters, so the
// ids of one writer never repeat: prefix "d" yields "dc0", then "dg1", and so on.
struct Writer {
    std::ostream& out;
    std::string prefix;
    int nextID = 0;
    std::string newID(const char* kind) { return prefix + kind + std::to_string(nextID++); }

    // A paint as an attribute value, defining a gradient when needed.
    std::string paint(const ResolvedPaint& p, const char* attr, double opacity) {
        // A solid paint folds the colour's own alpha into the opacity attribute: alpha 0.5 under
        // op opacity 0.5 gives `fill-opacity="0.25"`.
        if (!p.isGradient) {
            return std::string(" ") + attr + "=\"" + SvgRenderer::color(p.color) + "\"" +
                   opacityAttr((std::string(attr) + "-opacity").c_str(), p.color.a * opacity);
        }
        // The gradient's defs go into the stream now, before the element that uses them. The
        // returned attribute is only spliced into a shape written after this call returns.
        std::string id = newID("g");
        out << "<defs><linearGradient id=\"" << id << "\" x1=\"" << SvgRenderer::number(p.start.x)
            << "\" y1=\"" << SvgRenderer::number(p.start.y) << "\" x2=\"" << SvgRenderer::number(p.end.x)
            << "\" y2=\"" << SvgRenderer::number(p.end.y) << "\">";
        for (size_t i = 0; i < p.stops.size(); ++i) {
            // Stops are spaced evenly along the gradient: three stops sit at 0, 0.5 and 1, and a
            // lone stop sits at 0.
            double offset = p.stops.size() > 1 ? double(i) / double(p.stops.size() - 1) : 0;
            out << "<stop offset=\"" << SvgRenderer::number(offset) << "\" stop-color=\""
                << SvgRenderer::color(p.stops[i]) << "\" stop-opacity=\"" << SvgRenderer::number(p.stops[i].a)
                << "\"/>";
        }
        out << "</linearGradient></defs>";
        // Each stop carries its own alpha in `stop-opacity`, so only the op's opacity is applied
        // to the whole paint.
        return std::string(" ") + attr + "=\"url(#" + id + ")\"" +
               opacityAttr((std::string(attr) + "-opacity").c_str(), opacity);
    }

    void shapeElement(const Shape& s, const Rect& r, const std::string& attrs) {
        using N = SvgRenderer;
        // The ellipse fills the rect, so a non-square frame gives an oval.
        if (s.kind == ShapeKind::circle) {
            out << "<ellipse cx=\"" << N::number(r.midX()) << "\" cy=\"" << N::number(r.midY()) << "\" rx=\""
                << N::number(r.width() / 2) << "\" ry=\"" << N::number(r.height() / 2) << "\"" << attrs
                << "/>";
            return;
        }
        // `rx` is written only for a positive radius; with no `ry`, SVG uses `rx` for both
        // corners.
        double radius = s.radiusIn(r);
        out << "<rect x=\"" << N::number(r.minX()) << "\" y=\"" << N::number(r.minY()) << "\" width=\""
            << N::number(r.width()) << "\" height=\"" << N::number(r.height()) << "\"";
        if (radius > 0) out << " rx=\"" << N::number(radius) << "\"";
        out << attrs << "/>";
    }

    // Opens one group per clip; returns how many to close.
    int openClips(const ClipList& clips) {
        // Each clip nests a further group, so successive clips intersect. The caller must write
        // one `</g>` per clip counted here.
        for (const ClipRegion& c : clips) {
            std::string id = newID("c");
            out << "<clipPath id=\"" << id << "\">";
            shapeElement(c.shape, c.rect, "");
            out << "</clipPath><g clip-path=\"url(#" << id << ")\">";
        }
        return int(clips.size());
    }
};

// The system's materials blur what lies behind them until no edge or text of it can be made out,
// whatever opacity their view is given. A picture cannot blur what it drew before, so a material
// is drawn as the opaque colour its tint gives.
RGBA materialTint(Material m, ColorScheme scheme) {
    bool dark = scheme == ColorScheme::dark;
    switch (m) {
        case Material::hudWindow:
            return dark ? RGBA{0.12, 0.12, 0.13, 1} : RGBA{0.93, 0.93, 0.94, 1};
        case Material::menu:
            return dark ? RGBA{0.16, 0.16, 0.17, 1} : RGBA{0.96, 0.96, 0.97, 1};
        case Material::popover:
            return dark ? RGBA{0.18, 0.18, 0.19, 1} : RGBA{0.97, 0.97, 0.97, 1};
        case Material::ultraThick:
            return dark ? RGBA{0.14, 0.14, 0.15, 1} : RGBA{0.97, 0.97, 0.98, 1};
        case Material::thick:
            return dark ? RGBA{0.15, 0.15, 0.16, 1} : RGBA{0.96, 0.96, 0.97, 1};
        case Material::regular:
            return dark ? RGBA{0.16, 0.16, 0.17, 1} : RGBA{0.95, 0.95, 0.96, 1};
        case Material::thin:
            return dark ? RGBA{0.17, 0.17, 0.18, 1} : RGBA{0.95, 0.95, 0.96, 1};
        case Material::ultraThin:
            return dark ? RGBA{0.18, 0.18, 0.19, 1} : RGBA{0.95, 0.95, 0.96, 1};
        case Material::windowBackground:
            return dark ? RGBA{0.196, 0.196, 0.196, 1} : RGBA{0.925, 0.925, 0.925, 1};
    }
    // Reached only for a value outside the listed materials.
    return {0.5, 0.5, 0.5, 1};
}

// Standard base64 with `=` padding, applied to raw bytes.
std::string base64(const std::string& in) {
    static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        uint32_t v =
            (uint32_t(uint8_t(in[i])) << 16) | (uint32_t(uint8_t(in[i + 1])) << 8) | uint8_t(in[i + 2]);
        out += k[(v >> 18) & 63];
        out += k[(v >> 12) & 63];
        out += k[(v >> 6) & 63];
        out += k[v & 63];
    }
    // A leftover single byte gives two characters and "==". Two leftover bytes give three
    // characters and "=".
    if (i < in.size()) {
        uint32_t v = uint32_t(uint8_t(in[i])) << 16;
        if (i + 1 < in.size()) v |= uint32_t(uint8_t(in[i + 1])) << 8;
        out += k[(v >> 18) & 63];
        out += k[(v >> 12) & 63];
        out += i + 1 < in.size() ? k[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Where an op may leave ink: its frame, widened by strokes and blurs, and its whole turning circle
// when it is rotated.
Rect inkBounds(const DrawOp& op) {
    const Rect& f = op.frame;
    // For example, a 100×40 shadow with line width 1 and blur 4 gets a margin of 2+1+12+50 = 65 on
    // every side.
    double margin = 2 + op.lineWidth + 3 * op.blur;
    if (op.kind == DrawOp::Kind::shadow)
        margin += std::max(f.width(), f.height()) / 2;          // the filter's region
    if (op.kind == DrawOp::Kind::text) margin += op.font.size;  // overhanging glyphs
    if (op.rotation != 0) margin += std::hypot(f.width(), f.height()) / 2;
    return f.insetBy(-margin, -margin);
}

}  // namespace

// Non-finite values become "0", so NaN or infinity never reaches an attribute.
std::string SvgRenderer::number(double v) {
    if (!std::isfinite(v)) return "0";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    std::string s = buf;
    // Zeros are trimmed only after a decimal point, so "100" stays whole. "2.50" becomes "2.5",
    // "2.00" becomes "2", and -0.001 prints as "-0.00", becomes "-0" and then "0".
    while (s.find('.') != std::string::npos && (s.back() == '0' || s.back() == '.')) {
        bool dot = s.back() == '.';
        s.pop_back();
        if (dot) break;
    }
    if (s == "-0") s = "0";
    return s;
}

std::string SvgRenderer::color(const RGBA& c) {
    // Components are clamped to 0–1 and rounded: 0.5 gives 128. Alpha is never written here;
    // callers add it as an opacity attribute.
    auto byte = [](double v) { return std::lround(std::clamp(v, 0.0, 1.0) * 255); };
    return "rgb(" + std::to_string(byte(c.r)) + "," + std::to_string(byte(c.g)) + "," +
           std::to_string(byte(c.b)) + ")";
}

std::string SvgRenderer::escape(const std::string& text) {
    // Decoded first, so that only whole, well-formed characters reach the output: malformed bytes
    // become replacement characters and can never re-form markup.
    std::string out;
    for (char32_t c : textmetrics::codePoints(text)) {
        switch (c) {
            case U'&':
                out += "&amp;";
                break;
            case U'<':
                out += "&lt;";
                break;
            case U'>':
                out += "&gt;";
                break;
            case U'"':
                out += "&quot;";
                break;
            case U'\'':
                out += "&apos;";
                break;
            default:
                // Characters the measurer draws as blank become plain spaces, except tab and
                // newline, which are kept.
                if (textmetrics::drawnAsBlank(c) && c != U'\t' && c != U'\n') {
                    out += ' ';  // as measured; control characters are not allowed in XML 1.0 text
                } else if (c == 0xFFFE || c == 0xFFFF) {
                    out += "\uFFFD";  // nor are these non-characters
                } else {
                    out += textmetrics::encode({c});
                }
        }
    }
    return out;
}

std::string SvgRenderer::pngDataURI(const Image& image) {
    return "data:image/png;base64," + base64(embeddedbitmap::png(image));
}

// The visible range is given relative to `left`. `part.offset` then moves x to where the kept part
// begins, so it lands where it would have stood in the whole line.
void SvgRenderer::drawText(std::ostream& out, std::string_view line, const Font& font, double left,
                           double baseline, const std::string& paint, double tracking, double visibleMinX,
                           double visibleMaxX) {
    // A viewer lays out every character it is given, however far out of sight: a line many times
    // wider than its room would take it minutes.
    const textmetrics::Part part =
        textmetrics::visiblePart(line, font, visibleMinX - left, visibleMaxX - left, tracking);
    if (part.text.empty()) return;
    // Direction is judged from the whole line, not just the visible part.
    const bool rightToLeft = textmetrics::isRightToLeft(line);
    out << "<text x=\"" << number(left + part.offset) << "\" y=\"" << number(baseline) << "\" font-size=\""
        << number(font.size) << "\" font-weight=\"" << fontfaces::cssWeight(font.weight)
        << "\" font-family=\"" << fontfaces::familiesFor(font.design) << "\"" << paint;
    if (tracking != 0) out << " letter-spacing=\"" << number(tracking) << "\"";
    out << " xml:space=\"preserve\">";
    // The viewer lays every line out left to right; a right-to-left one is embedded as such, so that
    // the marks at its ends (an ellipsis, a full stop) stand where its reader expects them.
    if (rightToLeft) {
        // The text is wrapped in U+202B (right-to-left embedding) and U+202C (pop directional
        // formatting).
        out << "\u202B" << escape(part.text) << "\u202C</text>";
    } else {
        out << escape(part.text) << "</text>";
    }
}

void SvgRenderer::drawNamedIcon(std::ostream& out, const std::string& name, double x, double y, double w,
                                double h, double opacity) {
    // Hashes the name's bytes, so the same name always picks the same palette colour.
    uint32_t hash = 2166136261u;
    for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
    static const std::array<const char*, 8> palette = {"#4f7cff", "#ff7a45", "#2fb36d", "#b05cff",
                                                       "#ff4d6d", "#12a4c9", "#f2b705", "#6c7a89"};
    const char* fill = palette[hash % palette.size()];
    // The tile is inset by 4% on each side (0.04 + 0.92 + 0.04 of the box), and its corner radius
    // is 22% of the smaller side.
    double r = std::min(w, h) * 0.22;
    out << "<g" << opacityAttr("opacity", opacity) << "><rect x=\"" << number(x + w * 0.04) << "\" y=\""
        << number(y + h * 0.04) << "\" width=\"" << number(w * 0.92) << "\" height=\"" << number(h * 0.92)
        << "\" rx=\"" << number(r) << "\" fill=\"" << fill << "\"/>";
    auto cps = textmetrics::codePoints(name);
    // The initial is the first code point of the name, or "?" for an empty name.
    std::string initial = cps.empty() ? "?" : textmetrics::encode(cps, 0, 1);
    out << "<text x=\"" << number(x + w / 2) << "\" y=\"" << number(y + h * 0.68) << "\" font-size=\""
        << number(h * 0.5) << "\" font-family=\"" << kSansFonts << "\" font-weight=\"700\" "
        << "text-anchor=\"middle\" fill=\"#ffffff\">" << escape(initial) << "</text></g>";
}

void SvgRenderer::drawSymbol(std::ostream& out, const std::string& name, double x, double y, double w,
                             double h, const RGBA& c, double opacity) {
    // Unknown symbol names fall back to the placeholder drawing, so something is always drawn.
    const symbols::Drawing d = symbols::drawing(name).value_or(symbols::placeholder());
    const double s = std::min(w, h);
    // This also rejects NaN sizes, because the comparison is false for them.
    if (!(s > 0)) return;
    // The drawing is scaled from its `kBox` square to the smaller side and centred in the frame.
    const double k = s / symbols::kBox;
    char scale[32];
    // Uses `%.4g` rather than `number()`, which keeps only two decimals and would flatten small
    // scales.
    std::snprintf(scale, sizeof scale, "%.4g", k);
    out << "<g transform=\"translate(" << number(x + (w - s) / 2) << "," << number(y + (h - s) / 2)
        << ") scale(" << scale << ")\"" << opacityAttr("opacity", c.a * opacity) << ">";
    if (!d.stroke.empty()) {
        // At least a pixel wide, however small the symbol.
        out << "<path d=\"" << d.stroke << "\" fill=\"none\" stroke=\"" << color(c) << "\" stroke-width=\""
            << number(std::max(1.0, s * 0.085) / k) << "\" stroke-linecap=\"round\" stroke-linejoin=\"round\""
            << (d.dashed ? " stroke-dasharray=\"2.5 2\"" : "") << "/>";
    }
    if (!d.fill.empty())
        out << "<path d=\"" << d.fill << "\" fill=\"" << color(c) << "\" fill-rule=\"evenodd\"/>";
    if (!d.label.empty()) {
        // These coordinates are in the drawing's box units, because the group's scale applies.
        // Labels longer than one byte use the smaller font size.
        out << "<text x=\"12\" y=\"16\" font-size=\"" << (d.label.size() > 1 ? 10 : 12)
            << "\" font-weight=\"700\" text-anchor=\"middle\" font-family=\"" << kSansFonts << "\" fill=\""
            << color(c) << "\">" << escape(d.label) << "</text>";
    }
    out << "</g>";
}

void SvgRenderer::renderGroup(std::ostream& out, const DisplayList& list, Point origin, double opacity,
                              const std::string& idPrefix, double pixelScale, std::optional<Rect> visible) {
    // Each call gets a fresh writer, so ids restart at 0 under `idPrefix`.
    Writer w{out, idPrefix};
    out << "<g transform=\"translate(" << number(origin.x) << "," << number(origin.y) << ")\""
        << opacityAttr("opacity", opacity) << ">";
    // With no visible rect given, the whole list counts as visible.
    const Rect shown = visible.value_or(Rect{{0, 0}, list.size});
    for (const DrawOp& op : list.ops) {
        if (op.opacity <= 0.001) continue;
        // What its clips and the picture's edges cut away is left out.
        Rect seen = shown;
        // Only the clips' rects narrow the visible area, not their shapes. Disjoint clips leave an
        // empty rect and the op is skipped.
        for (const ClipRegion& c : op.clips)
            seen = seen.intersects(c.rect) ? seen.intersection(c.rect) : Rect{};
        if (seen.isEmpty() || !inkBounds(op).intersects(seen)) continue;
        // Clips are opened outside the rotation, so they stay upright while the content turns
        // inside them.
        int clips = w.openClips(op.clips);
        const Rect& f = op.frame;
        if (op.rotation != 0) {
            // The rotation is converted from radians to degrees and turns about the frame's
            // centre.
            out << "<g transform=\"rotate(" << number(op.rotation * 180 / M_PI) << " " << number(f.midX())
                << " " << number(f.midY()) << ")\">";
        }
        switch (op.kind) {
            case DrawOp::Kind::shape: {
                if (op.fill) w.shapeElement(op.shape, f, w.paint(*op.fill, "fill", op.opacity));
                if (op.stroke) {
                    // An inside stroke is centred half a line width in: a width of 4 insets by 2,
                    // so the stroke's outer edge meets the frame.
                    Rect r = op.strokeInside ? f.insetBy(op.lineWidth / 2, op.lineWidth / 2) : f;
                    w.shapeElement(op.shape, r,
                                   " fill=\"none\"" + w.paint(*op.stroke, "stroke", op.opacity) +
                                       " stroke-width=\"" + number(op.lineWidth) + "\"");
                }
                break;
            }
            case DrawOp::Kind::shadow: {
                std::string id = w.newID("s");
                // The filter region is enlarged by half the frame on each side so the blur is not
                // cut off. `inkBounds` widens shadows by the same amount. The standard deviation
                // is half the blur, never below 0.1.
                out << "<filter id=\"" << id << "\" x=\"-50%\" y=\"-50%\" width=\"200%\" height=\"200%\">"
                    << "<feGaussianBlur stdDeviation=\"" << number(std::max(0.1, op.blur / 2))
                    << "\"/></filter>";
                w.shapeElement(op.shape, f,
                               w.paint(*op.fill, "fill", op.opacity) + " filter=\"url(#" + id + ")\"");
                break;
            }
            case DrawOp::Kind::material: {
                ResolvedPaint p;
                p.color = materialTint(op.material, op.scheme);
                // Drawn at full opacity whatever the op's opacity, for the reason given above
                // `materialTint`.
                w.shapeElement(op.shape, f, w.paint(p, "fill", 1));
                break;
            }
            case DrawOp::Kind::spinner: {
                // Eight spokes, 45° apart, run from 45% to 90% of the radius. Their opacity rises
                // from 0.25 to 0.88 around the circle.
                double r = std::min(f.width(), f.height()) / 2;
                for (int i = 0; i < 8; ++i) {
                    double a = i * M_PI / 4;
                    out << "<line x1=\"" << number(f.midX() + std::cos(a) * r * 0.45) << "\" y1=\""
                        << number(f.midY() + std::sin(a) * r * 0.45) << "\" x2=\""
                        << number(f.midX() + std::cos(a) * r * 0.9) << "\" y2=\""
                        << number(f.midY() + std::sin(a) * r * 0.9) << "\" stroke=\"" << color(op.color)
                        << "\" stroke-width=\"" << number(std::max(1.0, r * 0.16))
                        << "\" stroke-linecap=\"round\""
                        << opacityAttr("opacity", op.opacity * (0.25 + 0.09 * i)) << "/>";
                }
                break;
            }
            case DrawOp::Kind::image: {
                if (op.imageKind == ImageKind::symbol) {
                    drawSymbol(out, op.imageName, f.minX(), f.minY(), f.width(), f.height(), op.color,
                               op.opacity);
                } else if (op.bitmap && op.bitmap->hasPixels()) {
                    // A turned picture keeps all of its pixels: its clips are not upright to it.
                    const auto placed = embeddedbitmap::place(
                        f, op.rotation != 0 ? f : seen, op.bitmap->width, op.bitmap->height, pixelScale);
                    if (!placed) break;
                    const Rect& p = placed->frame;
                    out << "<image x=\"" << number(p.minX()) << "\" y=\"" << number(p.minY()) << "\" width=\""
                        << number(p.width()) << "\" height=\"" << number(p.height())
                        << "\" preserveAspectRatio=\"none\"" << opacityAttr("opacity", op.opacity)
                        << " href=\"" << pngDataURI(embeddedbitmap::resample(*op.bitmap, *placed)) << "\"/>";
                } else {
                    drawNamedIcon(out, op.imageName, f.minX(), f.minY(), f.width(), f.height(), op.opacity);
                }
                break;
            }
            case DrawOp::Kind::text: {
                // Places the baseline from the top of the line box. For size 10 and line height
                // 14: 8 + (14−12)/2 + 1 = 10 below the line's top.
                double ascent =
                    op.font.size * 0.8 + (op.lineHeight - op.font.size * 1.2) / 2 + op.font.size * 0.1;
                const std::string paint = " fill=\"" + color(op.color) + "\"" +
                                          opacityAttr("fill-opacity", op.color.a * op.opacity);
                // Only the lines, and the parts of them, that can show (a turned text keeps all).
                const double overhang = op.rotation != 0 ? kUnbounded : op.font.size;
                for (size_t i = 0; i < op.lines.size(); ++i) {
                    const double top = f.minY() + op.lineHeight * double(i);
                    // For example, with line height 20 and `seen` spanning y 0–100 at font size
                    // 10, a line whose top is at 115 is skipped. A line at 105 is still drawn.
                    if (op.lines[i].empty() || top > seen.maxY() + overhang ||
                        top + op.lineHeight < seen.minY() - overhang)
                        continue;
                    drawText(out, op.lines[i], op.font, f.minX(), top + ascent, paint, op.tracking,
                             op.rotation != 0 ? -kUnbounded : seen.minX(),
                             op.rotation != 0 ? kUnbounded : seen.maxX());
                }
                break;
            }
        }
        // Groups are closed in the reverse order they were opened: rotation first, then each clip.
        if (op.rotation != 0) out << "</g>";
        for (int i = 0; i < clips; ++i) out << "</g>";
    }
    out << "</g>";
}

std::string SvgRenderer::render(const DisplayList& list, RGBA background) {
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\""
        << number(list.size.width) << "\" height=\"" << number(list.size.height) << "\" viewBox=\"0 0 "
        << number(list.size.width) << " " << number(list.size.height) << "\">";
    // The background is written only when it has some alpha, and its alpha goes into a separate
    // `fill-opacity`.
    if (background.a > 0) {
        out << "<rect width=\"100%\" height=\"100%\" fill=\"" << color(background) << "\""
            << opacityAttr("fill-opacity", background.a) << "/>";
    }
    // The whole list is drawn at the origin, fully opaque, with ids under prefix "d".
    renderGroup(out, list, {0, 0}, 1, "d");
    out << "</svg>\n";
    return out.str();
}

}  // namespace qv
