// Steps of the settings window: opening it, its switches and shortcut fields named by their rows'
// titles, and the system facts it depends on (the system version, separate Spaces, displays
// without a UUID). Rows below the visible part of the window are scrolled into view first, as the
// user would scroll to them.
#include <algorithm>
#include <cmath>

#include "scenario/Context.h"
#include "settings/SettingsWindowController.h"
#include "ui/SvgRenderer.h"

namespace qv {

namespace {

// Fails the step when no window with the settings title, or no content, is on screen. It settles
// pending work and lays the content out first, so the display list read next shows the window as
// it stands now.
std::shared_ptr<Panel> settingsPanel(ScenarioContext& ctx) {
    auto panel = ctx.panelTitled(SettingsPanel::kTitle);
    if (!panel || !panel->contentView()) throw ScenarioFailure("the settings window is not on screen");
    ctx.settle();
    panel->contentView()->layoutNow();
    return panel;
}

// The list is in content coordinates. Callers read it afresh after each scroll and layout, because
// a scroll moves every frame in it.
const DisplayList& listOf(const std::shared_ptr<Panel>& panel) {
    return panel->contentView()->displayList();
}

// A row's title: the text at the size and weight every row title has.
const DrawOp* rowTitle(const DisplayList& list, const std::string& title) {
    // Size 13 and medium weight tell a title from other texts, so a subtitle or field text with
    // the same words is not taken for the row. The first match in list order wins.
    for (const DrawOp* op : list.texts()) {
        if (op->joinedText() == title && op->font.size == 13 && op->font.weight == FontWeight::medium)
            return op;
    }
    return nullptr;
}

const DrawOp* requireRowTitle(const DisplayList& list, const std::string& title) {
    if (const DrawOp* op = rowTitle(list, title)) return op;
    throw ScenarioFailure("no settings row \"" + title + "\"");
}

// The switch of a row: the track beside its title, top-aligned with it.
const DrawOp* rowSwitch(const DisplayList& list, const DrawOp& title) {
    // Candidates are capsules that start right of the title's right edge and whose top is within 4
    // points of the title's top; the leftmost wins. For a title ending at x 200 with top-aligned
    // capsules at x 420 and 460, it takes 420. It returns null when none fits.
    const DrawOp* best = nullptr;
    for (const DrawOp& op : list.ops) {
        if (op.kind != DrawOp::Kind::shape || op.shape.kind != ShapeKind::capsule ||
            op.frame.minX() <= title.frame.maxX())
            continue;
        if (std::abs(op.frame.minY() - title.frame.minY()) > 4) continue;
        if (!best || op.frame.minX() < best->frame.minX()) best = &op;
    }
    return best;
}

// A recorder row's shortcut field: the button named by the row's title.
const HitRegion* rowField(const DisplayList& list, const std::string& title) {
    // The first region in list order that carries the title as its accessibility label and is a
    // button. Side buttons are found the same way by their tooltip.
    for (const HitRegion& r : list.regions) {
        if (r.accessibilityLabel == title && r.accessibilityButton) return &r;
    }
    return nullptr;
}

// Only the vertical extent is checked, against the list's height. A frame with a negative top or a
// bottom past the height lies outside the visible part.
bool showsWhole(const DisplayList& list, const Rect& r) {
    return r.minY() >= 0 && r.maxY() <= list.size.height;
}

// Scrolls the window until what `find` locates shows whole, its middle not under another window
// (a bar along the display's edge), as a user scrolls to reach it; gives up after a screenful of
// tries, or once it stands in the window's middle.
template <class Find>
Rect reveal(ScenarioContext& ctx, const std::shared_ptr<Panel>& panel, Find find) {
    // Each try looks the item up again, because the previous scroll moved it. The item is accepted
    // only when its frame shows whole and the window under its middle is this panel.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const Rect r = find(listOf(panel));
        const Point at = panel->convertToScreen({r.midX(), r.midY()});
        if (showsWhole(listOf(panel), r) &&
            ctx.platform.windowing.windowNumberAt(at, 0) == panel->windowNumber())
            return r;
        const double middle = listOf(panel).size.height / 2;
        // Moves the item toward the window's middle by at most 200 points per try. With a height
        // of 600 the middle is 300; an item at midY 900 gives -600, clamped to -200.
        const double delta = std::clamp(middle - r.midY(), -200.0, 200.0);
        // Within a point of the middle, further scrolling cannot change anything, so the loop
        // stops and returns the item where it is.
        if (std::abs(delta) < 1) break;
        const Rect bounds = panel->contentView()->bounds();
        // The scroll is sent at the content's middle in screen coordinates, so it reaches this
        // window and not whatever lies under the item.
        ctx.world.scroll(panel->convertToScreen({bounds.midX(), bounds.midY()}), 0, delta);
        ctx.settle();
        panel->contentView()->layoutNow();
    }
    // After twenty tries, or once the item sits in the middle, the item's current frame is
    // returned, and the caller clicks there.
    return find(listOf(panel));
}

std::string switchState(const DisplayList& list, const DrawOp& track) {
    // The knob stands at the trailing end while the switch is on.
    bool on = false;
    // The last circle in list order whose middle lies inside the track decides the state; with no
    // such circle the switch reads off. Opacity below 0.99 adds " dimmed", which gives the four
    // words "expect switch" accepts.
    for (const DrawOp& op : list.ops) {
        if (op.kind == DrawOp::Kind::shape && op.shape.kind == ShapeKind::circle &&
            track.frame.contains({op.frame.midX(), op.frame.midY()}))
            on = op.frame.midX() > track.frame.midX();
    }
    return std::string(on ? "on" : "off") + (track.opacity < 0.99 ? " dimmed" : "");
}

// The names in this order among the calls: each one's last call after the one before it.
std::string callOrder(const std::vector<std::string>& calls, const std::vector<std::string>& names) {
    // Each name's last call is found by searching from the end. Calls [a, b, a, c] with names [b,
    // a] give indexes 1 and 2, which are in order. Names [a, b] give 2 and then 1, which yields "b
    // before the one ahead of it". A name that is never called ends the search at once.
    std::string found;
    std::optional<size_t> previous;
    for (const std::string& name : names) {
        auto it = std::find(calls.rbegin(), calls.rend(), name);
        if (it == calls.rend()) return "no call " + name;
        const size_t index = calls.size() - 1 - static_cast<size_t>(it - calls.rbegin());
        if (previous && index < *previous) return name + " before the one ahead of it";
        previous = index;
    }
    // On success this returns exactly the text the step expects, so any other result is the fault
    // message that expectEqual shows.
    return quotedList(names);
}

}  // namespace

void addSettingsWindowSteps(StepTable& t) {
    // The one declaration of a row title, shared by every step that names a settings row.
    const Arg row = arg::text("ROW-TITLE");
    t.push_back(step(
        "no-display-uuid", {{arg::text("DISPLAY")}},
        [](ScenarioContext& ctx, const StepCall& call) {
            ctx.world.setDisplayUUIDReported(ctx.display(call.args[0]).id, false);
        },
        "The system gives no UUID for the display from now on."));
    t.push_back(step(
        "open-settings", {{}},
        [](ScenarioContext& ctx, const StepCall&) {
            // Fails the step when the program does not run, before the shared controller is
            // touched.
            ctx.mainRuntime();
            SettingsWindowController::shared().show();
        },
        "Opens the settings window as the bar menu's \"Settings\" does: a window on screen comes "
        "forward where it is, otherwise a new one is built centred on the main screen."));
    t.push_back(step(
        "click-switch", {{row}},
        [](ScenarioContext& ctx, const StepCall& call) {
            auto panel = settingsPanel(ctx);
            const Rect track = reveal(ctx, panel, [&](const DisplayList& list) {
                // A missing row or switch throws from inside the lookup, so the step fails on the
                // first try without scrolling.
                const DrawOp* s = rowSwitch(list, *requireRowTitle(list, call.text(0)));
                if (!s) throw ScenarioFailure("the row \"" + call.text(0) + "\" has no switch");
                return s->frame;
            });
            // The click lands on the middle of the track, converted from content coordinates to
            // screen coordinates.
            ctx.click(panel->convertToScreen({track.midX(), track.midY()}));
        },
        "Clicks the switch of the settings row with that title, scrolling the window to it first. "
        "A dimmed switch takes no click."));
    t.push_back(step(
        "click-field", {{row}},
        [](ScenarioContext& ctx, const StepCall& call) {
            auto panel = settingsPanel(ctx);
            const Rect field = reveal(ctx, panel, [&](const DisplayList& list) {
                const HitRegion* r = rowField(list, call.text(0));
                if (!r) throw ScenarioFailure("no shortcut field in a row \"" + call.text(0) + "\"");
                return r->frame;
            });
            ctx.click(panel->convertToScreen({field.midX(), field.midY()}));
        },
        "Clicks the shortcut field of the recorder row with that title: starts or ends its "
        "recording. Keys then come with key, key-down and key-up."));
    t.push_back(step(
        "click-side-button", {{arg::text("TOOLTIP")}},
        [](ScenarioContext& ctx, const StepCall& call) {
            auto panel = settingsPanel(ctx);
            const Rect button = reveal(ctx, panel, [&](const DisplayList& list) {
                // A side button is named by its tooltip as a field is by its row's title.
                const HitRegion* r = rowField(list, call.text(0));
                if (!r) throw ScenarioFailure("no side button \"" + call.text(0) + "\"");
                return r->frame;
            });
            ctx.click(panel->convertToScreen({button.midX(), button.midY()}));
        },
        "Clicks the button beside a recorder row's field, named by its tooltip, scrolling the "
        "window to it first."));
    t.push_back(step(
        "expect switch", {{row, arg::words({"on", "off", "on dimmed", "off dimmed"})}},
        [](ScenarioContext& ctx, const StepCall& call) {
            auto panel = settingsPanel(ctx);
            const DisplayList& list = listOf(panel);
            // The expect steps do not scroll. They read the list as laid out, which includes rows
            // outside the visible part.
            const DrawOp* s = rowSwitch(list, *requireRowTitle(list, call.text(0)));
            if (!s) throw ScenarioFailure("the row \"" + call.text(0) + "\" has no switch");
            expectEqual(ctx, call.text(1), switchState(list, *s));
        },
        "The state of a settings row's switch, and whether the row is dimmed (drawn faint, taking no "
        "clicks)."));
    t.push_back(step(
        "expect subtitle", {{row, arg::text("TEXT")}},
        [](ScenarioContext& ctx, const StepCall& call) {
            auto panel = settingsPanel(ctx);
            const DisplayList& list = listOf(panel);
            const DrawOp* title = requireRowTitle(list, call.text(0));
            std::string found = "no subtitle";
            // The subtitle is the first text whose left edge lies within half a point of the
            // title's left edge and whose top lies from half a point above the title's bottom to 4
            // points below it. A title bottom of 40 accepts tops from 39.5 to 44.
            for (const DrawOp* op : list.texts()) {
                if (std::abs(op->frame.minX() - title->frame.minX()) < 0.5 &&
                    op->frame.minY() >= title->frame.maxY() - 0.5 &&
                    op->frame.minY() <= title->frame.maxY() + 4) {
                    found = op->joinedText();
                    break;
                }
            }
            expectEqual(ctx, call.text(1), found);
        },
        "The text under a settings row's title."));
    t.push_back(step(
        "expect field", {{row, arg::text("TEXT")}},
        [](ScenarioContext& ctx, const StepCall& call) {
            auto panel = settingsPanel(ctx);
            const DisplayList& list = listOf(panel);
            const HitRegion* field = rowField(list, call.text(0));
            if (!field) throw ScenarioFailure("no shortcut field in a row \"" + call.text(0) + "\"");
            std::string found = "nothing";
            // The field shows the first text, in list order, whose middle lies inside the field's
            // frame. "nothing" means no text is drawn there.
            for (const DrawOp* op : list.texts()) {
                if (field->frame.contains({op->frame.midX(), op->frame.midY()})) {
                    found = op->joinedText();
                    break;
                }
            }
            expectEqual(ctx, call.text(1), found);
        },
        "The shortcut a recorder row's field shows (\"Not Set\" for none)."));
    t.push_back(step(
        "expect call-order", {{arg::text("NAME"), arg::repeated(arg::text("NAME"), 1)}},
        [](ScenarioContext& ctx, const StepCall& call) {
            // The names are the arguments from position 0 on: the first NAME and the run after it,
            // so there are at least two.
            const auto names = call.texts(0);
            expectEqual(ctx, quotedList(names), callOrder(ctx.world.callNames(), names));
        },
        "The program's last calls of these names came in this order."));
    t.push_back(step(
        "settings-picture", {{arg::name("NAME")}},
        [](ScenarioContext& ctx, const StepCall& call) {
            auto panel = settingsPanel(ctx);
            // The background is resolved for the content's effective colour scheme, so the picture
            // matches the light or dark look the window shows.
            writePicture(
                ctx, call,
                SvgRenderer::render(listOf(panel), Color::windowBackground().resolve(
                                                       panel->contentView()->effectiveColorScheme())));
        },
        "Writes a picture of the settings window's content as it shows now to DIR/NAME.svg."));
    // The flags are set after push_back because step() takes no such flags. looksOnly lets the
    // picture follow the program's end.
    t.back().looksOnly = t.back().writesPictures = true;
}

}  // namespace qv
