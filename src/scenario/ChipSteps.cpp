// Steps about the chips on the bars, as the user sees and handles them: a chip named by its title
// is clicked, right-clicked, hovered or dragged; the chips are checked as they are drawn. A bar is
// named "N" (the bar of desktop N) or "N@DISPLAY" (the mirror of desktop N on a display). Also the
// world around the bars: Reduce Transparency, applications with unsaved work, a restart.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <sstream>

#include "bar/BarManager.h"
#include "bar_views/BarContentView.h"
#include "bar_views/ChipChrome.h"
#include "scenario/Context.h"

namespace qv {

namespace {

// A bar the user's hands can reach: its desktop is active.
ScriptBar shownBar(ScenarioContext& ctx, const std::string& reference) {
    // Fails unless the world has the panel's window on screen, so clicks, drags and hovers only
    // reach a bar that shows.
    ScriptBar bar = scriptBar(ctx, reference);
    auto w = ctx.world.ourWindow(bar.panel->windowNumber());
    if (!w || !w->onScreen) throw ScenarioFailure("bar " + reference + " is not shown");
    return bar;
}

struct Chip {
    // For a pinned chip the id is its bundle id, otherwise the display item's id.
    std::string id;
    bool pinned = false;
    std::string title;  // a pinned app's name
};

std::vector<Chip> chipsOf(const ScriptBar& bar) {
    // Pinned chips come first, in the view's visible pinned order, then the items.
    // outOfSightToTheLeft walks chips in this order, and drawnChips keeps it among ties.
    std::vector<Chip> out;
    const BarContentView::Inputs& in = bar.view->shownInputs();
    for (const std::string& b : in.visiblePinnedBundleIDs)
        out.push_back({b, true, bar.view->viewModel()->appName(b)});
    for (const DisplayItem& item : in.items) out.push_back({item.id(), false, itemTitle(item)});
    return out;
}

Chip chipTitled(const ScriptBar& bar, const std::string& title) {
    // Titles must be unique on the bar: no match or several matches fail, naming the count.
    std::vector<Chip> found;
    for (Chip& c : chipsOf(bar)) {
        if (c.title == title) found.push_back(std::move(c));
    }
    if (found.empty()) throw ScenarioFailure("no chip \"" + title + "\" on bar " + bar.reference);
    if (found.size() > 1)
        throw ScenarioFailure(std::to_string(found.size()) + " chips on bar " + bar.reference +
                              " are titled \"" + title + "\"");
    return found.front();
}

const ChipFrameMap& framesOf(const ScriptBar& bar, const Chip& chip) {
    // Pinned chips and item chips are laid out in separate frame maps, so each lookup must use the
    // map of the chip's own kind.
    return chip.pinned ? bar.view->pinnedChipFrames() : bar.view->chipFrames();
}

// The row builds only the chips in sight, so one without a frame lies beyond an end of it: before
// the first chip of its kind that has one, or after. Nullopt while none of its kind is laid out.
std::optional<bool> outOfSightToTheLeft(const ScriptBar& bar, const Chip& chip) {
    // Walks only chips of the same kind, in row order. Take A, B and C where only B has a frame. A
    // is seen before B, giving true (left); for C, B comes first, giving false (right). With no
    // frame for any chip of the kind, the result is nullopt.
    const ChipFrameMap& frames = framesOf(bar, chip);
    bool laidOutSeen = false;
    bool chipSeen = false;
    for (const Chip& c : chipsOf(bar)) {
        if (c.pinned != chip.pinned) continue;
        if (c.id == chip.id) {
            if (laidOutSeen) return false;
            chipSeen = true;
        } else if (frames.contains(c.id)) {
            if (chipSeen) return true;
            laidOutSeen = true;
        }
    }
    return std::nullopt;
}

std::string notVisible(const ScriptBar& bar, const Chip& chip, bool left) {
    return "the chip \"" + chip.title + "\" is not visible: it is scrolled out of bar " + bar.reference +
           "'s row of chips, past its " + (left ? "left" : "right") + " end";
}

// Where the chip stands as last laid out, in the bar's content space.
Rect frameOf(const ScriptBar& bar, const Chip& chip) {
    // A chip without a frame fails as scrolled out when its side can be told, else as not laid
    // out.
    const ChipFrameMap& frames = framesOf(bar, chip);
    auto it = frames.find(chip.id);
    if (it != frames.end()) return it->second;
    if (auto left = outOfSightToTheLeft(bar, chip)) throw ScenarioFailure(notVisible(bar, chip, *left));
    throw ScenarioFailure("the chip \"" + chip.title + "\" has not been laid out");
}

// The rounded body a chip is drawn with: the first filled rounded shape of its subtree.
const DrawOp& chipBody(const ScriptBar& bar, const Chip& chip) {
    // The marker "/#ID/" in an op's path matches only ops inside that chip's subtree. The first
    // filled rounded rectangle in drawing order is taken as the body.
    const std::string marker = "/#" + chip.id + "/";
    for (const DrawOp& op : bar.panel->contentView()->displayList().ops) {
        if (op.kind == DrawOp::Kind::shape && op.fill && op.shape.kind == ShapeKind::roundedRectangle &&
            op.path.find(marker) != std::string::npos)
            return op;
    }
    throw ScenarioFailure("the chip \"" + chip.title + "\" is not drawn");
}

// Where the user's hands reach a chip: its centre, in the bar's content space. The row scrolls
// sideways when its chips do not fit, and a chip scrolled out of it cannot be reached.
Point reachableCentre(const ScriptBar& bar, const Chip& chip) {
    const Rect frame = frameOf(bar, chip);
    // The centre must lie inside every clip region on the body. The first region that excludes it
    // fails, naming the left end when the centre lies left of that region's middle and the right
    // end otherwise.
    const Point centre{frame.midX(), frame.midY()};
    for (const ClipRegion& c : chipBody(bar, chip).clips) {
        if (c.shape.contains(c.rect, centre)) continue;
        throw ScenarioFailure(notVisible(bar, chip, centre.x < c.rect.midX()));
    }
    return centre;
}

// What a chip draws to be noticed: the text of its badge (the red capsule over its icon), and
// whether the accent outline of a request for attention shows.
struct ChipMarks {
    // No value means no badge is drawn.
    std::optional<std::string> badge;
    bool pulsing = false;

    std::string text() const {
        // Expected and found marks are both rendered through text(), so the step compares them as
        // one string.
        return (badge ? "badge \"" + *badge + "\"" : "no badge") + (pulsing ? ", pulsing" : ", not pulsing");
    }
};

bool sameHue(const RGBA& a, const RGBA& b) {
    // Only the colour channels are compared; alpha is ignored, so a translucent red still matches
    // red.
    constexpr double kTolerance = 1e-6;
    return std::abs(a.r - b.r) < kTolerance && std::abs(a.g - b.g) < kTolerance &&
           std::abs(a.b - b.b) < kTolerance;
}

ChipMarks drawnMarks(const ScriptBar& bar, const Chip& chip) {
    const std::string marker = "/#" + chip.id + "/";
    const DisplayList& list = bar.panel->contentView()->displayList();
    ChipMarks marks;
    std::vector<Rect> capsules;
    for (const DrawOp& op : list.ops) {
        // Ops with zero or negative opacity are invisible and skipped, as are ops outside the
        // chip's subtree.
        if (op.kind != DrawOp::Kind::shape || op.opacity <= 0 || op.path.find(marker) == std::string::npos)
            continue;
        // Filled red capsules are collected as badge areas, and any accent-coloured stroke marks
        // the chip pulsing. Each colour is resolved in the op's own scheme.
        if (op.shape.kind == ShapeKind::capsule && op.fill &&
            sameHue(op.fill->color, Color::red().resolve(op.scheme)))
            capsules.push_back(op.frame);
        if (op.stroke && sameHue(op.stroke->color, Color::accent().resolve(op.scheme))) marks.pulsing = true;
    }
    for (const DrawOp* op : list.texts()) {
        if (op->opacity <= 0 || op->path.find(marker) == std::string::npos) continue;
        const Point centre{op->frame.midX(), op->frame.midY()};
        // A text counts as the badge when its centre lies in one of the capsules; if several do,
        // the last one drawn wins.
        if (std::any_of(capsules.begin(), capsules.end(), [&](const Rect& c) { return c.contains(centre); }))
            marks.badge = op->joinedText();
    }
    return marks;
}

// The bar's chips from left to right as drawn; pinned apps as "pin:NAME".
std::vector<std::string> drawnChips(const ScriptBar& bar) {
    std::vector<std::pair<double, std::string>> drawn;
    for (const Chip& c : chipsOf(bar)) {
        const ChipFrameMap& frames = framesOf(bar, c);
        auto it = frames.find(c.id);
        // A chip without a frame sorts to minus infinity when scrolled past the left end. It sorts
        // to plus infinity when past the right end, or when its side cannot be told.
        const double inf = std::numeric_limits<double>::infinity();
        const double x = it != frames.end()                ? it->second.midX()
                         : outOfSightToTheLeft(bar, c).value_or(false) ? -inf
                                                                       : inf;
        drawn.emplace_back(x, c.pinned ? "pin:" + c.title : c.title);
    }
    // stable_sort keeps chipsOf order among equal positions, so chips scrolled past the same end
    // keep their row order.
    std::stable_sort(drawn.begin(), drawn.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (auto& [x, name] : drawn) out.push_back(std::move(name));
    return out;
}

// The background as drawn: the first thing drawn on the bar.
std::string drawnBackground(const DisplayList& list) {
    // Only the first op is read. A menu material is frosted; other materials go by opacity, 0.78
    // giving longhorn, 0.85 aero and anything else light. A solid non-gradient filled shape is
    // reduced-dark when its alpha exceeds 0.99, otherwise reduced-light.
    if (list.ops.empty()) return "none";
    const DrawOp& op = list.ops.front();
    if (op.kind == DrawOp::Kind::material) {
        if (op.material == Material::menu) return "frosted";
        if (std::abs(op.opacity - 0.78) < 1e-9) return "longhorn";
        if (std::abs(op.opacity - 0.85) < 1e-9) return "aero";
        return "light";
    }
    if (op.kind == DrawOp::Kind::shape && op.fill && !op.fill->isGradient)
        return op.fill->color.a > 0.99 ? "reduced-dark" : "reduced-light";
    return "unknown";
}

std::string rounded(double v) {
    // Rounds to two decimals and prints without trailing zeros: 0.456 gives "0.46" and 1.0 gives
    // "1". A script may therefore write 1 or 1.00 alike.
    std::ostringstream os;
    os << std::round(v * 100) / 100;
    return os.str();
}

void pressChip(ScenarioContext& ctx, const StepCall& call, bool right) {
    const ScriptBar bar = shownBar(ctx, call.text(0));
    // The chip's centre in content space is converted to screen coordinates by its panel before
    // the click.
    ctx.click(bar.panel->convertToScreen(reachableCentre(bar, chipTitled(bar, call.text(1)))), right);
}

void dragChip(ScenarioContext& ctx, const StepCall& call) {
    const ScriptBar bar = shownBar(ctx, call.text(0));
    // The dragged chip must be reachable, and in the past form so must the other chip.
    const Point from = reachableCentre(bar, chipTitled(bar, call.text(1)));
    const double y = from.y;
    const double startX = from.x;
    double toX = startX;
    if (call.is(2, "past")) {
        // One point beyond the other chip's centre, on the far side.
        const double otherX = reachableCentre(bar, chipTitled(bar, call.text(3))).x;
        // Starting from x 100, a drag past a chip centred at 160 ends at 161, and past one at 40
        // it ends at 39.
        toX = otherX + (otherX >= startX ? 1 : -1);
    } else {
        toX += call.number(3);
    }
    ctx.world.mouseDown(bar.panel->convertToScreen({startX, y}), false);
    ctx.settle();
    // The pointer moves in four equal steps with a settle after the press and after each move.
    // From 100 to 180 it passes 120, 140, 160 and 180.
    constexpr int kMoves = 4;
    for (int i = 1; i <= kMoves; ++i) {
        ctx.world.mouseDragged(bar.panel->convertToScreen({startX + (toX - startX) * i / kMoves, y}));
        ctx.settle();
    }
    // With hold the button stays down, and a later release step ends the drag.
    if (!call.is(4, "hold")) ctx.world.mouseUp(bar.panel->convertToScreen({toX, y}), false);
}

void addActionSteps(StepTable& t) {
    using namespace arg;
    const Arg bar = text("BAR"), title = text("TITLE");
    t.push_back(step(
        "click-chip", {{bar, title}},
        [](ScenarioContext& ctx, const StepCall& call) { pressChip(ctx, call, false); },
        "Clicks the chip with that title (a window's or group's title, a pinned app's name) at its "
        "centre on a shown bar; one scrolled out of the bar's row of chips is not visible and fails."));
    t.push_back(step(
        "right-click-chip", {{bar, title}},
        [](ScenarioContext& ctx, const StepCall& call) { pressChip(ctx, call, true); },
        "The same with the right button: the chip's menu opens."));
    t.push_back(step(
        "hover-chip", {{bar, title}},
        [](ScenarioContext& ctx, const StepCall& call) {
            const ScriptBar bar = shownBar(ctx, call.text(0));
            ctx.world.mouseMove(
                bar.panel->convertToScreen(reachableCentre(bar, chipTitled(bar, call.text(1)))));
        },
        "Moves the pointer over the centre of a chip."));
    const Form past = {bar, title, words({"past"}), text("OTHER")},
               by = {bar, title, words({"by"}), number("DX")};
    const Arg hold = words({"hold"});
    t.push_back(
        step("drag-chip", {past, form(past, hold), by, form(by, hold)}, dragChip,
             "Presses a chip at its centre and drags it sideways in four moves, to one point beyond the "
             "other chip's centre or by DX points, and releases there; hold keeps the button down."));
    t.push_back(step(
        "release", {{}, {number("X"), number("Y")}},
        [](ScenarioContext& ctx, const StepCall& call) {
            // With two numbers the point goes through ctx.toScreen; with none the button is
            // released at the platform's current pointer location.
            const Point at =
                call.count() == 2 ? ctx.toScreen(call.point(0)) : ctx.platform.windowing.mouseLocation();
            ctx.world.mouseUp(at, false);
        },
        "Releases the left button where the pointer is, or at a point."));
    t.push_back(step(
        "reduce-transparency", {{words(kOnOff)}},
        [](ScenarioContext& ctx, const StepCall& call) {
            ctx.world.setReduceTransparency(call.choice(0, kOnOff));
        },
        "Turns the system's Reduce Transparency on or off."));
    t.push_back(step(
        "unsaved-work", {{text("APP"), words(kOnOff)}},
        [](ScenarioContext& ctx, const StepCall& call) {
            // The setting is keyed by the named application's process id.
            ctx.world.setDeclinesTermination(ctx.application(call.text(0)).pid, call.choice(1, kOnOff));
        },
        "With on, the application has unsaved work and declines requests to quit; off: it quits "
        "when asked."));
    t.push_back(step(
        "restart", {{}}, [](ScenarioContext& ctx, const StepCall&) { ctx.restartProgram(); },
        "The program quits (saving its settings), the computer restarts and every desktop comes "
        "back with a new id; the program starts again on the same settings file."));
}

void addExpectations(StepTable& t) {
    using namespace arg;
    const Arg bar = text("BAR"), title = text("TITLE");
    t.push_back(step(
        "expect bar-chips", {{bar, repeated(text("ITEM"))}},
        [](ScenarioContext& ctx, const StepCall& call) {
            // Compared as quoted lists, so order, count and the pin: prefix all matter.
            expectEqual(ctx, quotedList(call.texts(1)), quotedList(drawnChips(scriptBar(ctx, call.text(0)))));
        },
        "A bar's chips from left to right as drawn: titles, and pin:NAME for a pinned app."));
    t.push_back(step(
        "expect chip-focus", {{bar, title, words(kYesNo)}},
        [](ScenarioContext& ctx, const StepCall& call) {
            const ScriptBar bar = scriptBar(ctx, call.text(0));
            const DrawOp& body = chipBody(bar, chipTitled(bar, call.text(1)));
            // The fill's alpha is compared with what a focused chip's fill resolves to in the
            // view's scheme. Any other alpha reads "no".
            const ColorScheme scheme = bar.view->environment().colorScheme;
            const double focused = Color::primary()
                                       .opacity(chipFillOpacity(true, scheme == ColorScheme::light))
                                       .resolve(scheme)
                                       .a;
            expectEqual(ctx, call.text(2), std::abs(body.fill->color.a - focused) < 1e-9 ? "yes" : "no");
        },
        "Whether a chip is drawn with the focused window's look."));
    const Arg label = orNone(text("LABEL"));
    t.push_back(step(
        "expect chip-badge", {{bar, title, label}, {bar, title, label, words({"pulsing"})}},
        [](ScenarioContext& ctx, const StepCall& call) {
            const ScriptBar bar = scriptBar(ctx, call.text(0));
            // A count of four means the word "pulsing" was given, and none as the label expects no
            // badge.
            const ChipMarks expected{call.textOrNone(2), call.count() == 4};
            expectEqual(ctx, expected.text(), drawnMarks(bar, chipTitled(bar, call.text(1))).text());
        },
        "The badge a chip draws over its icon, by its text as drawn, or none; with pulsing the chip "
        "pulses for attention, without it it does not."));
    t.push_back(step(
        "expect chip-drawn", {{bar, title, number("OPACITY"), number("SCALE"), number("OFFSET")}},
        [](ScenarioContext& ctx, const StepCall& call) {
            const ScriptBar bar = scriptBar(ctx, call.text(0));
            const Chip chip = chipTitled(bar, call.text(1));
            const DrawOp& body = chipBody(bar, chip);
            const ChipFrameMap& start =
                chip.pinned ? bar.view->pinnedDragStartFrames() : bar.view->chipDragStartFrames();
            // The offset stays 0 when the chip has no drag-start frame. Otherwise it is the body's
            // centre minus the start frame's centre.
            double offset = 0;
            if (auto it = start.find(chip.id); it != start.end())
                offset = body.frame.midX() - it->second.midX();
            // The scale is the body's height over the metrics' chip height. All three values on
            // both sides pass through rounded, so 0.501 and 0.5 compare equal.
            const std::string found = rounded(body.opacity) + " " +
                                      rounded(body.frame.height() / bar.view->metrics().chipHeight) + " " +
                                      rounded(offset);
            expectEqual(
                ctx, rounded(call.number(2)) + " " + rounded(call.number(3)) + " " + rounded(call.number(4)),
                found);
        },
        "A chip's opacity, scale and sideways offset from where the drag found it, as drawn."));
    t.push_back(step(
        "expect minimised", {{title, words(kYesNo)}},
        [](ScenarioContext& ctx, const StepCall& call) {
            expectEqual(ctx, call.text(1), ctx.window(call.text(0)).minimized ? "yes" : "no");
        },
        "Whether a window is minimised in the world."));
    t.push_back(step(
        "expect chips-hover", {{bar, words(kYesNo)}},
        [](ScenarioContext& ctx, const StepCall& call) {
            expectEqual(ctx, call.text(1),
                        scriptBar(ctx, call.text(0)).panel->mouseIsOverChipsArea ? "yes" : "no");
        },
        "Whether the bar's panel holds the pointer as over its row of chips."));
    t.push_back(step(
        "expect bar-background",
        {{bar, words({"frosted", "longhorn", "aero", "light", "reduced-dark", "reduced-light"})}},
        [](ScenarioContext& ctx, const StepCall& call) {
            const ScriptBar bar = scriptBar(ctx, call.text(0));
            expectEqual(ctx, call.text(1), drawnBackground(bar.panel->contentView()->displayList()));
        },
        "The background a bar is drawn over: frosted, longhorn, aero, light, reduced-dark or "
        "reduced-light."));
}

}  // namespace

// Lists the titles a script can act on. Chips sharing a title are left out, since chipTitled would
// refuse them, and chips whose centre cannot be reached are skipped. A missing or hidden bar gives
// an empty list instead of a failure.
std::vector<std::string> reachableChips(ScenarioContext& ctx, const std::string& reference) {
    std::vector<std::string> out;
    try {
        const ScriptBar bar = shownBar(ctx, reference);
        std::map<std::string, int> seen;
        const auto chips = chipsOf(bar);
        for (const Chip& c : chips) ++seen[c.title];
        for (const Chip& c : chips) {
            if (seen[c.title] > 1) continue;
            try {
                reachableCentre(bar, c);
                out.push_back(c.title);
            } catch (const ScenarioFailure&) {
            }
        }
    } catch (const ScenarioFailure&) {
    }
    return out;
}

std::optional<Point> emptyBarPoint(ScenarioContext& ctx, const std::string& reference) {
    try {
        const ScriptBar bar = shownBar(ctx, reference);
        const Rect bounds = bar.panel->contentView()->bounds();
        double end = 0;
        // end becomes the furthest right edge among chips of both kinds, or 0 when none is laid
        // out.
        for (const auto* frames : {&bar.view->chipFrames(), &bar.view->pinnedChipFrames()}) {
            for (const auto& [id, frame] : *frames) end = std::max(end, frame.maxX());
        }
        // Clear of the chips, and of the desktop switcher and the show-desktop strip at the end.
        const double x = (end + bounds.maxX() - 120) / 2;
        // The point lies halfway between the chips and 120 points short of the bar's end, and is
        // refused when under 10 points clear of the chips. With chips ending at 300 on a bar 1000
        // wide, x is 590; ending at 870, x is 875, which is too close.
        if (x < end + 10 || x > bounds.maxX() - 120) return std::nullopt;
        // The content point is converted by the panel to screen coordinates, then by the context's
        // toScreen.
        return ctx.toScreen(bar.panel->convertToScreen(Point{x, bounds.midY()}));
    } catch (const ScenarioFailure&) {
        return std::nullopt;
    }
}

ScriptBar scriptBar(ScenarioContext& ctx, const std::string& reference) {
    // "3" names desktop 3's bar, and "3@NAME" its mirror on the display NAME. Without '@', substr
    // to npos takes the whole reference.
    BarManager& manager = ctx.barManager();
    const size_t at = reference.find('@');
    const uint64_t desktop = ctx.desktop(reference.substr(0, at));
    std::shared_ptr<BarPanel> panel;
    if (at == std::string::npos) {
        if (auto it = manager.panels().find(desktop); it != manager.panels().end()) panel = it->second;
    } else {
        const uint32_t display = ctx.display({reference.substr(at + 1), false}).id;
        for (const auto& [key, mirror] : manager.mirrorPanels()) {
            // When several mirrors match, the last one in the map is kept.
            if (key.spaceID == desktop && mirror->displayID() == display) panel = mirror;
        }
    }
    // Fails when no panel matches, or when the content's root view is not a BarContentView.
    if (!panel) throw ScenarioFailure("there is no bar " + reference);
    const auto& content = panel->contentView();
    auto view = content ? std::dynamic_pointer_cast<BarContentView>(content->rootView()) : nullptr;
    if (!view) throw ScenarioFailure("bar " + reference + " shows no content");
    return {reference, panel, view};
}

void addChipSteps(StepTable& t) {
    // The action steps go into the table before the expectations.
    addActionSteps(t);
    addExpectations(t);
}

}  // namespace qv
