/*
 * Checks that SvgRenderer turns a DisplayList of DrawOps into SVG text, by rendering small lists
 * or whole laid-out views, parsing the output back with parseSvg and querying the flat element
 * list by name, id, attribute and ancestor. The helpers build shape, text and image ops, and
 * draw() wraps them in a list, renders and parses in one step. The tests cover text escaping and
 * placement, number and colour formatting, shapes, gradients, strokes, clips, shadows, materials,
 * spinners, symbols, icons and bitmaps embedded as PNG data. They also check that definitions
 * referenced through url(#...) exist exactly once. When the xmllint tool is available, the tests
 * confirm that the documents are well-formed XML.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

#include "dispatch/ManualRuntime.h"
#include "ui/HostingView.h"
#include "ui/SvgQuery.h"
#include "ui/SvgRenderer.h"
#include "ui/SymbolDrawings.h"
#include "ui/XmlLint.h"

namespace qv {
namespace {

// The bytes escape is expected to write in place of each malformed byte or disallowed character,
// as the tests below compare against.
const std::string kReplacement = "\xef\xbf\xbd";

// The leading false in ResolvedPaint marks a plain colour rather than a gradient; the gradient
// tests set it true and supply stops.
DrawOp shapeOp(Rect frame, Shape shape, RGBA fill) {
    DrawOp op;
    op.kind = DrawOp::Kind::shape;
    op.frame = frame;
    op.shape = shape;
    op.fill = ResolvedPaint{false, fill, {}, {}, {}};
    return op;
}

// The line height is taken from the font through textmetrics, so tests can compare baselines
// against op.lineHeight. The colour is opaque black, so no fill-opacity is expected unless a test
// changes it.
DrawOp textOp(Rect frame, std::vector<std::string> lines, Font font = Font::system(13)) {
    DrawOp op;
    op.kind = DrawOp::Kind::text;
    op.frame = frame;
    op.lines = std::move(lines);
    op.font = font;
    op.lineHeight = textmetrics::lineHeight(font);
    op.color = {0, 0, 0, 1};
    return op;
}

// A null bitmap means the op has no pixels, so named icons and symbols are drawn from their name
// alone.
DrawOp imageOp(Rect frame, ImageKind kind, std::string name, std::shared_ptr<const Image> bitmap = nullptr) {
    DrawOp op;
    op.kind = DrawOp::Kind::image;
    op.frame = frame;
    op.imageKind = kind;
    op.imageName = std::move(name);
    op.bitmap = std::move(bitmap);
    op.color = {0, 0, 0, 1};
    return op;
}

// Renders the ops on a canvas that defaults to 200 by 100 and returns the parsed elements in
// document order.
std::vector<SvgElement> draw(std::vector<DrawOp> ops, Size size = {200, 100}) {
    DisplayList list;
    list.size = size;
    list.ops = std::move(ops);
    return parseSvg(SvgRenderer::render(list));
}

// Looks up each ancestor index of e in all and reports whether any ancestor has the given name and
// carries attr. The tests use it to tell shapes defined inside a clipPath from shapes that are
// drawn.
bool inside(const SvgElement& e, const std::vector<SvgElement>& all, const std::string& name,
            const std::string& attr) {
    for (size_t a : e.ancestors) {
        if (all[a].name == name && all[a].has(attr)) return true;
    }
    return false;
}

// Every "url(#...)" in the document names an element of it, and no id is defined twice.
void expectReferencesResolve(const std::vector<SvgElement>& all) {
    // insert() reports false for an id already seen, which flags a duplicate definition.
    std::set<std::string> ids;
    for (const SvgElement& e : all) {
        if (e.has("id")) {
            EXPECT_TRUE(ids.insert(e.attr("id")).second) << "duplicate id " << e.attr("id");
        }
    }
    // This second pass runs after every id has been collected, so a reference that appears before
    // its definition still resolves.
    for (const SvgElement& e : all) {
        for (const auto& [key, value] : e.attrs) {
            if (auto target = urlTarget(value)) {
                EXPECT_TRUE(ids.contains(*target)) << key << "=" << value;
            }
        }
    }
}

// The red byte of an "rgb(r,g,b)" colour.
int redOf(const std::string& rgb) {
    // The offset of 4 skips "rgb(", and atoi stops at the first comma, so "rgb(51,102,153)" gives
    // 51.
    return std::atoi(rgb.c_str() + 4);
}

void expectWellFormed(const std::string& doc) {
    auto verdict = xmllint(doc);
    // xmllint returns no verdict when the tool is absent; the test is then marked skipped instead
    // of failed.
    if (!verdict) GTEST_SKIP() << "xmllint is not installed";
    EXPECT_TRUE(verdict->ok) << verdict->output;
}

// --- Text ---

TEST(SvgEscapeTest, MarkupInTextBecomesEntitiesAndCannotOpenElements) {
    // Angle brackets and double quotes become entities, so text can never close its element or
    // open a new one.
    EXPECT_EQ(SvgRenderer::escape("</text><g onload=\"x\">"), "&lt;/text&gt;&lt;g onload=&quot;x&quot;&gt;");
    // An ampersand is always escaped, even when it already starts an entity.
    EXPECT_EQ(SvgRenderer::escape("&lt;"), "&amp;lt;");  // entities in the input are text, not markup
    // Tab and newline are the only control characters kept as they are.
    EXPECT_EQ(SvgRenderer::escape("Tab\there\nnext"), "Tab\there\nnext");
    EXPECT_EQ(SvgRenderer::escape(""), "");
    // Characters outside ASCII pass through unchanged.
    EXPECT_EQ(SvgRenderer::escape("Café — 日本語 🎉"), "Café — 日本語 🎉");
}

TEST(SvgEscapeTest, ControlCharactersAndNonCharactersAreReplaced) {
    std::string controls;
    // Builds every byte from 1 to 31 except tab and newline. Each one must become exactly one
    // space, so the escaped text keeps the length that was measured.
    for (char c = 1; c < 0x20; ++c) {
        if (c != '\t' && c != '\n') controls += c;
    }
    EXPECT_EQ(SvgRenderer::escape(controls), std::string(controls.size(), ' '));
    // The explicit length of 3 is needed because the literal would otherwise end at the embedded
    // NUL.
    EXPECT_EQ(SvgRenderer::escape(std::string("a\0b", 3)), "a b");
    // A line drawn as measured: DEL and the line and paragraph separators show as blanks.
    EXPECT_EQ(SvgRenderer::escape("a\177b\u2028c\u2029d\u0085e"), "a b c d e");
    // U+FFFE and U+FFFF are well-formed UTF-8 but not characters XML may hold.
    EXPECT_EQ(SvgRenderer::escape("x\xef\xbf\xbey\xef\xbf\xbf"), "x" + kReplacement + "y" + kReplacement);
}

TEST(SvgEscapeTest, MalformedUtf8NeverTurnsIntoMarkupOrNul) {
    // Overlong forms of '<', '&' and NUL: each byte is malformed on its own.
    EXPECT_EQ(SvgRenderer::escape("\xc0\xbc"), kReplacement + kReplacement);
    EXPECT_EQ(SvgRenderer::escape("\xe0\x80\xa6"), kReplacement + kReplacement + kReplacement);
    EXPECT_EQ(SvgRenderer::escape("\xc0\x80"), kReplacement + kReplacement);
    // A four-byte overlong form is checked only for not producing '<'.
    EXPECT_EQ(SvgRenderer::escape("\xf0\x80\x80\xbc").find('<'), std::string::npos);
    // Encoded surrogates and code points past U+10FFFF.
    EXPECT_EQ(SvgRenderer::escape("\xed\xa0\x80").find("\xed"), std::string::npos);
    EXPECT_EQ(SvgRenderer::escape("\xf4\x90\x80\x80").find("\xf4"), std::string::npos);
    // A sequence cut short by the end of the text, and stray continuation bytes.
    EXPECT_EQ(SvgRenderer::escape("ok\xe2\x82"), "ok" + kReplacement + kReplacement);
    EXPECT_EQ(SvgRenderer::escape("\x80z"), kReplacement + "z");
    // The shortest forms are still read as the characters they are.
    EXPECT_EQ(SvgRenderer::escape("\xc3\xa9\xe2\x80\xa6\xf0\x9f\x8e\x89"), "é…🎉");
    // textmetrics counts the same malformed pair as two code points, so text is measured the way
    // it is drawn.
    EXPECT_EQ(textmetrics::codePoints("\xc0\xbc").size(), 2u);
}

// Each string is a separate op, stacked 14 points apart; the y += 14 places the first line at 14.
TEST(SvgEscapeTest, DocumentsWithHostileTextStayWellFormed) {
    std::vector<DrawOp> ops;
    const std::vector<std::string> hostile = {"</text></svg><svg>",           "&amp; &#0; &unknown;",
                                              std::string("nul\0inside", 10), "\x1b[31mred",
                                              "\xc0\xbcscript\xc0\xbe",       "\xef\xbf\xbe\xef\xbf\xbf",
                                              "\xed\xa0\x80\xed\xb0\x80",     "\xff\xfe\xfd",
                                              "quote \" and ' apostrophe",    "]]> end of CDATA"};
    double y = 0;
    for (const std::string& s : hostile) ops.push_back(textOp({0, y += 14, 200, 14}, {s}));
    // An icon name full of markup characters still ends up only as escaped text in the tile's
    // initial.
    ops.push_back(imageOp({0, 0, 20, 20}, ImageKind::appIcon, "<&\"'>"));
    DisplayList list;
    list.size = {200, 200};
    list.ops = ops;
    std::string doc = SvgRenderer::render(list);
    auto all = parseSvg(doc);
    // Only the renderer's own elements: one per line plus the icon's tile and initial.
    EXPECT_EQ(named(all, "text").size(), hostile.size() + 1);
    EXPECT_TRUE(named(all, "script").empty());
    EXPECT_EQ(named(all, "svg").size(), 1u);
    expectWellFormed(doc);
}

// Numbers round to two decimals and drop trailing zeros. -0.004 rounds to a plain "0" with no
// sign, and NaN and infinity also become "0". Colour channels are clamped to 0..1 and scaled by
// 255, so 0.5 gives 127.5, which rounds to 128.
TEST(SvgRendererTest, NumbersKeepTwoDecimalsAndColoursAreClampedBytes) {
    EXPECT_EQ(SvgRenderer::number(12.5), "12.5");
    EXPECT_EQ(SvgRenderer::number(100), "100");
    EXPECT_EQ(SvgRenderer::number(-3.14159), "-3.14");
    EXPECT_EQ(SvgRenderer::number(-0.004), "0");
    EXPECT_EQ(SvgRenderer::number(std::nan("")), "0");
    EXPECT_EQ(SvgRenderer::number(INFINITY), "0");
    EXPECT_EQ(SvgRenderer::color({1.2, -0.1, 0.5, 1}), "rgb(255,0,128)");
    EXPECT_EQ(SvgRenderer::color({0.2, 0.4, 0.6, 0}), "rgb(51,102,153)");  // alpha is the caller's
}

TEST(SvgRendererTest, TextLinesStandOneLineHeightApartInTheirFont) {
    // Three lines in a bold 15-point font, with the middle line empty, starting at y 20.
    DrawOp op =
        textOp({10, 20, 120, 60}, {"First line", "", "Third & last"}, Font::system(15, FontWeight::bold));
    // fill-opacity multiplies the colour's alpha by the op opacity: 0.5 × 0.8 = 0.4, which is
    // checked below.
    op.color = {1, 0, 0, 0.5};
    op.opacity = 0.8;
    op.tracking = 1.5;
    DrawOp mono =
        textOp({0, 80, 100, 16}, {"ls -la"}, Font::system(12, FontWeight::regular, FontDesign::monospaced));
    DrawOp mixed = textOp({0, 100, 200, 40}, {"שלום עולם…", "1. Notes — שלום"}, Font::system(12));
    auto all = draw({op, mono, mixed}, {200, 140});
    auto texts = named(all, "text");
    // Five text elements: two from the first op because its empty line is skipped, one monospaced
    // line, and two mixed-direction lines.
    ASSERT_EQ(texts.size(), 5u);  // the empty line draws nothing but keeps its room
    EXPECT_EQ(texts[0]->content, "First line");
    EXPECT_EQ(texts[1]->content, "Third &amp; last");
    // The third line sits two line heights below the first, because the skipped empty line still
    // takes up its room. The tolerance allows for the two-decimal rounding of y.
    EXPECT_NEAR(texts[1]->num("y") - texts[0]->num("y"), 2 * op.lineHeight, 0.011);
    EXPECT_GT(texts[0]->num("y"), 20);  // the baseline lies inside the frame
    EXPECT_LT(texts[0]->num("y"), 20 + op.lineHeight);
    // Each line whole from the frame's left edge, its tracking as letter spacing: the viewer shapes
    // it as it was measured.
    EXPECT_EQ(texts[0]->num("x"), 10);
    EXPECT_EQ(texts[0]->num("letter-spacing"), 1.5);
    EXPECT_TRUE(named(all, "tspan").empty());
    EXPECT_EQ(texts[0]->attr("font-weight"), "700");
    EXPECT_EQ(texts[0]->attr("font-size"), "15");
    EXPECT_EQ(texts[0]->attr("fill"), "rgb(255,0,0)");
    EXPECT_EQ(texts[0]->num("fill-opacity"), 0.4);
    EXPECT_EQ(texts[0]->attr("xml:space"), "preserve");
    EXPECT_NE(texts[2]->attr("font-family").find("monospace"), std::string::npos);
    EXPECT_EQ(texts[0]->attr("font-family").find("monospace"), std::string::npos);
    EXPECT_FALSE(texts[2]->has("fill-opacity"));  // opaque text carries no opacity
    // A line whose first strong character reads right to left is embedded as right-to-left, so its
    // ellipsis ends it on the left; one that starts left to right is drawn as it is.
    EXPECT_EQ(texts[3]->content, "\u202Bשלום עולם…\u202C");
    EXPECT_EQ(texts[4]->content, "1. Notes — שלום");
}

TEST(SvgRendererTest, ALineIsWrittenOnlyAsFarAsItCanShow) {
    std::string numbers, hebrew;
    // Twenty thousand numbers make a line far wider than the 200-point clips below.
    for (int i = 0; i < 20000; ++i) numbers += std::to_string(i) + " ";
    for (int i = 0; i < 5000; ++i) hebrew += "שלום עולם ";
    const Font font = Font::system(13);
    // 200 points far along a line, each character where it stands on the whole line, and the left
    // of a right-to-left one: its end and ellipsis.
    DrawOp middle = textOp({0, 0, 1e6, 20}, {numbers}, font),
           rtl = textOp({0, 40, 1e6, 20}, {hebrew + "…"}, font);
    // The clip reveals only x 50000 to 50200, deep inside the line.
    middle.clips = {{{50000, 0, 200, 20}, Shape::rect()}};
    rtl.clips = {{{0, 40, 200, 20}, Shape::rect()}};
    const auto all = draw({middle, rtl}, {1e6, 100});
    const SvgElement &part = *named(all, "text").at(0), &end = *named(all, "text").at(1);
    // at is the byte offset of the written piece within the whole line. Its x must equal the width
    // of everything before it, so the piece stands exactly where it would on the full line.
    const double x = part.num("x"), at = double(numbers.find(part.content));
    // Together the two written pieces stay under 800 bytes, out of more than a hundred thousand.
    EXPECT_LT(part.content.size() + end.content.size(), 800u);
    EXPECT_NEAR(x, textmetrics::width(numbers.substr(0, size_t(at)), font), 0.01);
    // The piece starts before the clip's left edge and ends past its right edge at 50200, so
    // nothing visible is cut off.
    EXPECT_TRUE(x < 50000 && x + textmetrics::width(part.content, font) > 50200);
    // The right-to-left line is clipped at its left, where its end and ellipsis show, so that end
    // is what gets written.
    EXPECT_TRUE(end.content.ends_with("עולם …\u202C"));
}

// --- Shapes and paints ---

TEST(SvgRendererTest, ShapesBecomeRectanglesWithClampedCornersOrEllipses) {
    RGBA blue{0, 0, 1, 1};
    // roundedRect(50) on a 40 by 20 frame is clamped to half the shorter side, 10. The circle in a
    // 30 by 20 frame at (70, 30) becomes an ellipse centred at (85, 40) with radii 15 and 10.
    auto all = draw({shapeOp({0, 0, 40, 20}, Shape::rect(), blue),
                     shapeOp({50, 0, 40, 20}, Shape::roundedRect(6), blue),
                     shapeOp({100, 0, 40, 20}, Shape::roundedRect(50), blue),
                     shapeOp({0, 30, 60, 20}, Shape::capsule(), blue),
                     shapeOp({70, 30, 30, 20}, Shape::circle(), {0, 0, 1, 0.25})});
    auto rects = named(all, "rect");
    ASSERT_EQ(rects.size(), 4u);
    EXPECT_FALSE(rects[0]->has("rx"));
    EXPECT_EQ(rects[1]->num("rx"), 6);
    EXPECT_EQ(rects[2]->num("rx"), 10);  // never more than half the shorter side
    EXPECT_EQ(rects[3]->num("rx"), 10);  // a capsule is fully round at its ends
    EXPECT_EQ(rects[3]->num("width"), 60);
    EXPECT_EQ(rects[0]->attr("fill"), "rgb(0,0,255)");
    EXPECT_FALSE(rects[0]->has("fill-opacity"));
    auto ellipses = named(all, "ellipse");
    ASSERT_EQ(ellipses.size(), 1u);
    EXPECT_EQ(ellipses[0]->num("cx"), 85);
    EXPECT_EQ(ellipses[0]->num("cy"), 40);
    EXPECT_EQ(ellipses[0]->num("rx"), 15);
    EXPECT_EQ(ellipses[0]->num("ry"), 10);
    EXPECT_EQ(ellipses[0]->num("fill-opacity"), 0.25);
}

TEST(SvgRendererTest, GradientsAreDefinedWithEvenStopsAndReferencedByTheirShape) {
    // The empty colour is unused, because the fill is replaced by a gradient on the next line.
    DrawOp op = shapeOp({0, 0, 100, 50}, Shape::roundedRect(8), {});
    // Leading to trailing gives a horizontal axis through mid-height: (0, 0.5) to (1, 0.5). Three
    // stops are spread evenly at 0, 0.5 and 1.
    op.fill = ResolvedPaint{
        true, {}, {{1, 0, 0, 1}, {0, 1, 0, 0.5}, {0, 0, 1, 0}}, UnitPoint::leading(), UnitPoint::trailing()};
    op.opacity = 0.5;
    // A copy with a single stop still gets a gradient, and that gradient needs an id distinct from
    // the first.
    DrawOp single = op;
    single.fill->stops = {{1, 1, 1, 1}};
    single.opacity = 1;
    auto all = draw({op, single});
    expectReferencesResolve(all);
    auto rects = named(all, "rect");
    ASSERT_EQ(rects.size(), 2u);
    auto target = urlTarget(rects[0]->attr("fill"));
    ASSERT_TRUE(target);
    const SvgElement* gradient = byID(all, *target);
    ASSERT_TRUE(gradient);
    EXPECT_EQ(gradient->name, "linearGradient");
    EXPECT_EQ(gradient->attr("x1"), "0");
    EXPECT_EQ(gradient->attr("y1"), "0.5");
    EXPECT_EQ(gradient->attr("x2"), "1");
    EXPECT_EQ(gradient->attr("y2"), "0.5");
    EXPECT_EQ(rects[0]->num("fill-opacity"), 0.5);  // the op's opacity; the stops keep their own
    std::vector<const SvgElement*> stops;
    for (const SvgElement* s : named(all, "stop")) {
        // Only stops whose last listed ancestor is the gradient with the first target id are kept,
        // so the second gradient's stop is excluded.
        if (all[s->ancestors.back()].attr("id") == *target) stops.push_back(s);
    }
    ASSERT_EQ(stops.size(), 3u);
    EXPECT_EQ(stops[0]->attr("offset"), "0");
    EXPECT_EQ(stops[1]->attr("offset"), "0.5");
    EXPECT_EQ(stops[2]->attr("offset"), "1");
    EXPECT_EQ(stops[1]->attr("stop-color"), "rgb(0,255,0)");
    EXPECT_EQ(stops[1]->attr("stop-opacity"), "0.5");
    EXPECT_EQ(stops[2]->attr("stop-opacity"), "0");
    // The second gradient has an id of its own.
    auto second = urlTarget(rects[1]->attr("fill"));
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *target);
    EXPECT_FALSE(rects[1]->has("fill-opacity"));
}

TEST(SvgRendererTest, StrokesAreCentredOnTheEdgeOrDrawnInsideIt) {
    // A centred stroke keeps the frame's own x and width; the fill is drawn first and the stroke
    // above it.
    DrawOp centred = shapeOp({10, 10, 40, 20}, Shape::rect(), {1, 1, 1, 1});
    centred.stroke = ResolvedPaint{false, {0, 0, 0, 0.5}, {}, {}, {}};
    centred.lineWidth = 2;
    // This op has no fill, so it produces only the stroke element.
    DrawOp border;
    border.frame = {60, 10, 40, 20};
    border.shape = Shape::circle();
    border.stroke = ResolvedPaint{false, {1, 0, 0, 1}, {}, {}, {}};
    border.lineWidth = 4;
    // An inside stroke insets the 40 by 20 ellipse by half the line width of 4: the radii become
    // 20 − 2 = 18 and 10 − 2 = 8.
    border.strokeInside = true;
    // stroke-opacity is the colour alpha of 1 times this opacity, giving 0.5.
    border.opacity = 0.5;
    auto all = draw({centred, border});
    auto rects = named(all, "rect");
    ASSERT_EQ(rects.size(), 2u);  // the fill, then the stroke above it
    EXPECT_EQ(rects[0]->attr("fill"), "rgb(255,255,255)");
    EXPECT_EQ(rects[1]->attr("fill"), "none");
    EXPECT_EQ(rects[1]->attr("stroke"), "rgb(0,0,0)");
    EXPECT_EQ(rects[1]->num("stroke-opacity"), 0.5);
    EXPECT_EQ(rects[1]->num("stroke-width"), 2);
    EXPECT_EQ(rects[1]->num("x"), 10);
    EXPECT_EQ(rects[1]->num("width"), 40);
    auto ellipses = named(all, "ellipse");
    ASSERT_EQ(ellipses.size(), 1u);  // no fill: the stroke alone
    EXPECT_EQ(ellipses[0]->attr("fill"), "none");
    EXPECT_EQ(ellipses[0]->num("rx"), 18);  // half the line width inside the frame
    EXPECT_EQ(ellipses[0]->num("ry"), 8);
    EXPECT_EQ(ellipses[0]->num("stroke-opacity"), 0.5);
}

TEST(SvgRendererTest, ClipsWrapOnlyTheirOpAndInvisibleOpsDrawNothing) {
    DrawOp clipped = shapeOp({0, 0, 100, 100}, Shape::rect(), {1, 0, 0, 1});
    clipped.clips = {{{10, 10, 50, 50}, Shape::rect()}, {{20, 20, 30, 30}, Shape::roundedRect(6)}};
    DrawOp after = shapeOp({0, 0, 5, 5}, Shape::rect(), {0, 1, 0, 1});
    DrawOp hidden = shapeOp({0, 0, 5, 5}, Shape::rect(), {0, 0, 1, 1});
    // An opacity this small is treated as invisible, and the op is left out entirely.
    hidden.opacity = 0.0005;
    DrawOp rotated = shapeOp({100, 0, 20, 10}, Shape::rect(), {0, 0, 0, 1});
    // Rotation is given in radians; π/2 is written as 90 degrees about the frame's centre (100 +
    // 10, 0 + 5).
    rotated.rotation = M_PI / 2;
    auto all = draw({clipped, after, hidden, rotated});
    expectReferencesResolve(all);
    auto clipPaths = named(all, "clipPath");
    ASSERT_EQ(clipPaths.size(), 2u);
    std::vector<const SvgElement*> drawn;
    for (const SvgElement* r : named(all, "rect")) {
        // Rects inside a clipPath definition are clip shapes, not drawings, so they are skipped
        // here.
        if (!inside(*r, all, "clipPath", "id")) drawn.push_back(r);
    }
    ASSERT_EQ(drawn.size(), 3u);  // the invisible one is left out
    // The clipped shape stands inside a group per clip, outermost first.
    std::vector<std::string> clipRefs;
    for (size_t a : drawn[0]->ancestors) {
        if (all[a].has("clip-path")) clipRefs.push_back(*urlTarget(all[a].attr("clip-path")));
    }
    // One group is created per clip, nested in the same order as op.clips, outermost first.
    EXPECT_EQ(clipRefs, (std::vector<std::string>{clipPaths[0]->attr("id"), clipPaths[1]->attr("id")}));
    // In the flat list, the element right after a clipPath is its shape, found by the clipPath's
    // index plus one.
    const SvgElement* roundClip = &all[size_t(clipPaths[1] - &all[0]) + 1];
    EXPECT_EQ(roundClip->num("rx"), 6);
    // The next op's rect has no clip-path ancestor, which shows the clip groups are closed right
    // after the op they wrap.
    EXPECT_FALSE(inside(*drawn[1], all, "g", "clip-path"));  // the groups are closed after it
    EXPECT_EQ(drawn[1]->attr("fill"), "rgb(0,255,0)");
    // Rotation turns the op about its frame's centre, in degrees.
    const SvgElement& turn = all[drawn[2]->ancestors.back()];
    EXPECT_EQ(turn.attr("transform"), "rotate(90 110 5)");
}

TEST(SvgRendererTest, ShadowsAreBlurredShapesBehindTheirContent) {
    DrawOp shadow;
    shadow.kind = DrawOp::Kind::shadow;
    shadow.frame = {12, 14, 50, 30};
    shadow.shape = Shape::roundedRect(10);
    shadow.fill = ResolvedPaint{false, {0, 0, 0, 0.3}, {}, {}, {}};
    // A blur of 6 is written as a standard deviation of 3, half the value.
    shadow.blur = 6;
    DrawOp sharp = shadow;
    sharp.blur = 0;
    auto all = draw({shadow, sharp});
    expectReferencesResolve(all);
    auto rects = named(all, "rect");
    ASSERT_EQ(rects.size(), 2u);
    auto filterID = urlTarget(rects[0]->attr("filter"));
    ASSERT_TRUE(filterID);
    const SvgElement* filter = byID(all, *filterID);
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->name, "filter");
    // The filter's first child, right after it in the flat list, is its blur primitive.
    const SvgElement& blur = all[size_t(filter - &all[0]) + 1];
    EXPECT_EQ(blur.name, "feGaussianBlur");
    EXPECT_EQ(blur.num("stdDeviation"), 3);
    EXPECT_EQ(rects[0]->num("rx"), 10);
    EXPECT_EQ(rects[0]->num("fill-opacity"), 0.3);
    EXPECT_EQ(rects[0]->num("x"), 12);
    // Without blur the filter still has a positive deviation, which renderers require.
    const SvgElement* sharpFilter = byID(all, *urlTarget(rects[1]->attr("filter")));
    // With a blur of 0 the filter is still emitted, and its deviation stays above zero.
    EXPECT_GT(all[size_t(sharpFilter - &all[0]) + 1].num("stdDeviation"), 0);
}

TEST(SvgRendererTest, MaterialsAreTintedForTheirColourSchemeAndHideWhatLiesBehind) {
    DrawOp light;
    light.kind = DrawOp::Kind::material;
    light.frame = {0, 0, 100, 40};
    light.material = Material::hudWindow;
    light.shape = Shape::roundedRect(12);
    DrawOp dark = light;
    // The same material in the dark scheme must get a different, dark fill.
    dark.scheme = ColorScheme::dark;
    // This opacity is ignored: a material is always drawn opaque.
    dark.opacity = 0.78;  // as a theme gives its blur
    DrawOp window = light;
    window.material = Material::windowBackground;
    auto all = draw({light, dark, window});
    auto rects = named(all, "rect");
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_NE(rects[0]->attr("fill"), rects[1]->attr("fill"));
    EXPECT_LT(redOf(rects[1]->attr("fill")), 64);   // dark
    EXPECT_GT(redOf(rects[0]->attr("fill")), 192);  // light
    // Opaque whatever the view's opacity: the blur lets no edge behind it through.
    for (const SvgElement* r : rects) EXPECT_FALSE(r->has("fill-opacity") || r->has("opacity"));
    EXPECT_EQ(rects[0]->num("rx"), 12);  // the material takes the shape it was clipped to
}

TEST(SvgRendererTest, SpinnersDrawEightSpokesOfRisingOpacity) {
    DrawOp spinner;
    // An eight-spoke spinner in a 32-point frame centred at (16, 16); a grey of 0.5 becomes 128 in
    // each channel.
    spinner.kind = DrawOp::Kind::spinner;
    spinner.frame = {0, 0, 32, 32};
    spinner.color = {0.5, 0.5, 0.5, 1};
    auto all = draw({spinner});
    auto lines = named(all, "line");
    ASSERT_EQ(lines.size(), 8u);
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_GT(lines[i]->num("opacity"), lines[i - 1]->num("opacity"));
    for (const SvgElement* l : lines) {
        EXPECT_LE(std::hypot(l->num("x2") - 16, l->num("y2") - 16), 16.01);  // within the frame's circle
        EXPECT_EQ(l->attr("stroke"), "rgb(128,128,128)");
    }
}

// --- Symbols and icons ---

// A symbol is its own drawing, scaled from its box to a square centred in the frame; a display's
// number is written in its square; a name without a drawing gets the placeholder.
TEST(SvgSymbolTest, SymbolsAreTheirDrawingsSquareAndCentredInTheirColour) {
    // The op's alpha of 0.5 and opacity of 0.5 combine into the group opacity of 0.25.
    auto glyph = [](const std::string& name) {
        DrawOp op = imageOp({40, 10, 60, 24}, ImageKind::symbol, name);
        op.color = {1, 0.5, 0, 0.5};
        op.opacity = 0.5;
        return draw({op});
    };
    auto power = glyph("power");
    const SvgElement* placed = named(power, "g")[1];
    // The square's side is the frame height of 24, centred in the 60-point width: 40 + (60 − 24) /
    // 2 = 58.
    EXPECT_EQ(placed->attr("transform"), "translate(58,10) scale(1)");
    EXPECT_EQ(placed->num("opacity"), 0.25);
    auto paths = named(power, "path");
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0]->attr("d"), std::string(symbols::drawing("power")->stroke));
    EXPECT_EQ(paths[0]->attr("stroke"), "rgb(255,128,0)");
    EXPECT_EQ(paths[0]->attr("fill"), "none");
    auto filled = glyph("checkmark.circle.fill");
    ASSERT_EQ(named(filled, "path").size(), 1u);
    EXPECT_EQ(named(filled, "path")[0]->attr("fill-rule"), "evenodd");  // the check is cut out of the disc
    // Returns "-" when there is not exactly one text element, so a missing or extra label fails
    // the comparison.
    auto label = [&](const std::string& name) {
        auto all = glyph(name);
        auto texts = named(all, "text");
        return texts.size() == 1 ? texts[0]->text : std::string("-");
    };
    EXPECT_EQ(label("3.square.fill"), "3");
    EXPECT_EQ(label("number.square.fill"), "#");
    // An unknown name, an out-of-range number and a number with a leading zero all fall back to
    // the placeholder "?".
    for (const char* unknown : {"no.such.symbol", "51.square.fill", "03.square.fill"})
        EXPECT_EQ(label(unknown), "?");
}

TEST(SvgSymbolTest, IconsWithoutPixelsAreTilesWithTheirInitialInAStableColour) {
    // Returns the tile's fill and its initial; the EXPECTs inside also require exactly one rect
    // and one text per tile.
    auto tile = [](const std::string& name) {
        auto all = draw({imageOp({0, 0, 32, 32}, ImageKind::appIcon, name)});
        auto rects = named(all, "rect");
        auto texts = named(all, "text");
        EXPECT_EQ(rects.size(), 1u);
        EXPECT_EQ(texts.size(), 1u);
        return std::make_pair(rects.empty() ? "" : rects[0]->attr("fill"),
                              texts.empty() ? "" : texts[0]->text);
    };
    EXPECT_EQ(tile("Compass").second, "C");
    EXPECT_EQ(tile("Émile").second, "É");  // a whole character, not its first byte
    EXPECT_EQ(tile("<Tool>").second, "&lt;");
    EXPECT_EQ(tile("").second, "?");
    // Rendering the same name twice must give the same colour.
    EXPECT_EQ(tile("Compass").first, tile("Compass").first);
    EXPECT_EQ(tile("Compass").first.front(), '#');
    // A picture whose pixel count does not match its size is not read: the tile stands in.
    auto broken = std::make_shared<Image>(Image::filled(4, 4, 0xFF0000FF));
    broken->height = 40;
    broken->name = "Broken";
    auto all = draw({imageOp({0, 0, 32, 32}, ImageKind::bitmap, "Broken", broken)});
    EXPECT_TRUE(named(all, "image").empty());
    EXPECT_EQ(named(all, "text").at(0)->text, "B");
}

// --- Bitmaps ---

DecodedPng embedded(const SvgElement& image) {
    std::string href = image.attr("href");
    const std::string prefix = "data:image/png;base64,";
    EXPECT_EQ(href.rfind(prefix, 0), 0u);
    return decodePng(base64Decode(href.substr(prefix.size())));
}

TEST(SvgBitmapTest, BitmapsAreEmbeddedAsPngsThatDecodeToTheirPixels) {
    Image img;
    img.width = 3;
    img.height = 2;
    // Pixels are packed red, green, blue, alpha, with alphas of 0x80, 0xFF and 0x00 among them;
    // every value must survive the PNG round trip exactly.
    img.pixels = {0xFF000080, 0x00FF00FF, 0x0000FF00, 0x12345678, 0xFFFFFFFF, 0x00000000};
    auto op = imageOp({5, 6, 30, 20}, ImageKind::bitmap, "", std::make_shared<const Image>(img));
    op.opacity = 0.6;
    auto all = draw({op});
    auto images = named(all, "image");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0]->num("x"), 5);
    EXPECT_EQ(images[0]->num("y"), 6);
    EXPECT_EQ(images[0]->num("width"), 30);  // scaled to the frame
    EXPECT_EQ(images[0]->num("height"), 20);
    EXPECT_EQ(images[0]->attr("preserveAspectRatio"), "none");
    EXPECT_EQ(images[0]->num("opacity"), 0.6);
    DecodedPng png = embedded(*images[0]);
    ASSERT_EQ(png.error, "");
    EXPECT_EQ(png.width, 3);
    EXPECT_EQ(png.height, 2);
    EXPECT_EQ(png.bitDepth, 8);
    // Colour type 6 with a bit depth of 8 is the PNG standard's 8-bit RGBA format.
    EXPECT_EQ(png.colorType, 6);  // RGBA
    EXPECT_EQ(png.pixels, img.pixels);
    // Exactly three chunks are written, with no ancillary chunks.
    EXPECT_EQ(png.chunkTypes, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
}

// A picture is embedded at the pixels it is drawn at, and only the part its clips and the
// picture's edges leave showing; drawing that shows nowhere is left out.
TEST(SvgBitmapTest, BitmapsAreEmbeddedAtTheirDrawnSizeAndOnlyWhereTheyShow) {
    Image img = Image::filled(400, 200, 0xFF0000FF);  // red, its right half blue
    // Overwrites the right 200 pixels of each 400-pixel row, starting at offset y × 400 + 200,
    // with blue.
    for (int y = 0; y < 200; ++y) std::fill_n(img.pixels.begin() + y * 400 + 200, 200, 0x0000FFFF);
    auto bitmap = std::make_shared<const Image>(img);
    DrawOp whole = imageOp({0, 0, 40, 20}, ImageKind::bitmap, "", bitmap);
    DrawOp clipped = imageOp({0, 30, 100, 50}, ImageKind::bitmap, "", bitmap);
    clipped.clips = {{{50, 0, 100, 100}, Shape::roundedRect(4)}};
    DrawOp hidden = imageOp({0, 90, 100, 50}, ImageKind::bitmap, "", bitmap);
    // This clip never overlaps the frame's rows from 90 to 140, so the op shows nowhere and
    // produces no image.
    hidden.clips = {{{0, 0, 10, 10}, Shape::rect()}};
    DrawOp outside = shapeOp({150, 20, 10, 10}, Shape::rect(), {0, 1, 0, 1});
    DisplayList list;
    list.size = {200, 200};
    list.ops = {whole, clipped, hidden, outside};
    std::ostringstream out;
    // Renders at 2 pixels per point, and the last rect limits what is drawn: the green square at x
    // 150 lies outside 0..120 and is left out.
    SvgRenderer::renderGroup(out, list, {0, 0}, 1, "a", 2, Rect{0, 0, 120, 200});
    auto all = parseSvg("<svg>" + out.str() + "</svg>");
    auto images = named(all, "image");
    ASSERT_EQ(images.size(), 2u);
    DecodedPng small = embedded(*images[0]);
    // 40 by 20 points at 2 pixels each gives 80 by 40. Pixel 0 is red, and pixel 79, the end of
    // the first row, is blue.
    EXPECT_EQ(small.width, 80);  // 40 x 20 points at 2 pixels each
    EXPECT_EQ(small.height, 40);
    EXPECT_EQ(small.pixels[0], 0xFF0000FFu);
    EXPECT_EQ(small.pixels[79], 0x0000FFFFu);
    // The clipped one: its right half, where the clip lets it show.
    EXPECT_EQ(images[1]->num("x"), 50);
    EXPECT_EQ(images[1]->num("width"), 50);
    EXPECT_EQ(images[1]->num("height"), 50);
    DecodedPng right = embedded(*images[1]);
    EXPECT_EQ(right.width, 100);
    EXPECT_EQ(std::count(right.pixels.begin(), right.pixels.end(), 0x0000FFFFu), 100 * 100);
    for (const SvgElement* r : named(all, "rect")) EXPECT_NE(r->attr("fill"), "rgb(0,255,0)");  // not visible
    // The namespace is added here only so xmllint reads the fragment as SVG.
    expectWellFormed("<svg xmlns=\"http://www.w3.org/2000/svg\">" + out.str() + "</svg>");
}

TEST(SvgBitmapTest, IconsWithPixelsAreEmbeddedThroughTheViews) {
    // The hosting view is laid out on a ManualRuntime, and its display list is rendered like any
    // other.
    ManualRuntime rt;
    Image icon = Image::filled(2, 2, 0x3366FFFF);
    icon.name = "Compass";
    auto host = std::make_shared<HostingView>(
        rt, std::make_shared<ClosureView>([icon] {
            return HStack({IconImage(icon)->resizableImage()->frame(20, 20),
                           IconImage(Image::named("Atlas", 64, 64))->resizableImage()->frame(20, 20)});
        }));
    host->setFrameSize({60, 20});
    host->layoutNow();
    auto all = parseSvg(SvgRenderer::render(host->displayList()));
    auto images = named(all, "image");
    // "Atlas" is named without pixels, so it becomes a tile with its initial A and not an image.
    ASSERT_EQ(images.size(), 1u);  // the named icon without pixels is a tile
    EXPECT_EQ(images[0]->num("width"), 20);
    EXPECT_EQ(embedded(*images[0]).pixels, icon.pixels);
    EXPECT_EQ(named(all, "text").at(0)->text, "A");
}

// --- Whole documents ---

TEST(SvgRendererTest, GroupsInOneDocumentKeepTheirDefinitionsApart) {
    // Both groups render the same list, and their prefixes "a" and "b" keep gradient, clip and
    // filter ids apart within the one document.
    DrawOp op = shapeOp({0, 0, 50, 50}, Shape::circle(), {});
    op.fill = ResolvedPaint{true, {}, {{1, 0, 0, 1}, {0, 0, 1, 1}}, UnitPoint::top(), UnitPoint::bottom()};
    op.clips = {{{0, 0, 25, 50}, Shape::rect()}};
    DrawOp shadow = shapeOp({0, 0, 50, 50}, Shape::circle(), {0, 0, 0, 0.3});
    shadow.kind = DrawOp::Kind::shadow;
    DisplayList list;
    list.size = {50, 50};
    list.ops = {shadow, op};
    std::ostringstream out;
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"50\">";
    SvgRenderer::renderGroup(out, list, {0, 0}, 1, "a");
    SvgRenderer::renderGroup(out, list, {100, 0}, 0.5, "b");
    out << "</svg>";
    auto all = parseSvg(out.str());
    expectReferencesResolve(all);
    std::vector<const SvgElement*> placed;
    for (const SvgElement* g : named(all, "g")) {
        if (g->has("transform")) placed.push_back(g);
    }
    ASSERT_EQ(placed.size(), 2u);
    // The second group is offset by 100 and faded to 0.5; the first, at opacity 1, carries no
    // opacity attribute.
    EXPECT_EQ(placed[1]->attr("transform"), "translate(100,0)");
    EXPECT_EQ(placed[1]->num("opacity"), 0.5);
    EXPECT_FALSE(placed[0]->has("opacity"));
    expectWellFormed(out.str());
}

TEST(SvgRendererTest, AViewWithEveryKindOfDrawingRendersToAWellFormedDocument) {
    ManualRuntime rt;
    bool on = true;
    std::string mode = "b";
    Image photo = Image::filled(3, 3, 0x80808080);
    auto root = std::make_shared<ClosureView>([&] {
        return VStack(
                   HorizontalAlignment::leading, 4,
                   {Text("Mail & \"Notes\" <3 \x01\xc0\xbc",
                         {.font = Font::system(13, FontWeight::semibold)}),
                    HStack({RoundedRectangle(6)
                                ->fillWith(Gradient{{Color::blue(), Color::accent().opacity(0.4)}})
                                ->strokeBorder(Color::white(0.5), 1)
                                ->frame(40, 20)
                                ->shadow(Color::black(0.3), 4, 0, 2),
                            Circle()->strokeWith(Color::red(), 2)->frame(20, 20)->opacity(0.5),
                            MaterialView(Material::popover)->frame(30, 20)->clipShape(Shape::capsule()),
                            ProgressSpinner()->scaleEffect(0.5),
                            SymbolImage("xmark.circle.fill", Font::system(14), Color::secondary()),
                            BitmapImage(photo)->resizableImage()->frame(16, 16)->rotationEffect(0.3),
                            IconImage(Image::named("Harbor Mail", 64, 64))->resizableImage()->frame(16, 16)}),
                    Toggle({[&] { return on; }, [&](bool v) { on = v; }}, "Show <labels>"),
                    SegmentedPicker({{"a", "Small"}, {"b", "Medium & up"}},
                                    {[&] { return mode; }, [&](std::string v) { mode = v; }}),
                    ScrollView(Axis::horizontal,
                               HStack({Text("one long line of text that scrolls sideways")}))
                        ->frame(120, 20)})
            ->padding(6)
            ->colorScheme(ColorScheme::dark);
    });
    auto host = std::make_shared<HostingView>(rt, root);
    host->setFrameSize({400, 220});
    host->layoutNow();
    // The background colour's alpha of 0.9 becomes the fill-opacity of the first rect, checked
    // below.
    std::string doc = SvgRenderer::render(host->displayList(), {0.1, 0.1, 0.1, 0.9});
    auto all = parseSvg(doc);
    expectReferencesResolve(all);
    EXPECT_FALSE(named(all, "linearGradient").empty());
    EXPECT_FALSE(named(all, "filter").empty());
    EXPECT_FALSE(named(all, "clipPath").empty());
    // Only the photo carries pixels; the named icon is drawn as a tile.
    EXPECT_EQ(named(all, "image").size(), 1u);
    // all[0] is the svg root, so the background is the first element inside it.
    EXPECT_EQ(all[1].name, "rect");  // the background first
    EXPECT_EQ(all[1].num("fill-opacity"), 0.9);
    expectWellFormed(doc);
}

}  // namespace
}  // namespace qv
