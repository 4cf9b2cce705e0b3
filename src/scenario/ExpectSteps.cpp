// Expectations on what the user sees or the program's model holds. A failing one stops the script
// with what was expected and what was found.
#include <cmath>
#include <sstream>

#include "bar_views/AppNameTooltipPanel.h"
#include "platform/Application.h"
#include "platform/Windowing.h"
#include "scenario/Context.h"

namespace qv {

namespace {

std::shared_ptr<Panel> requirePanel(ScenarioContext& ctx, const std::string& title) {
    // Looks the panel up by its title; a missing one throws a failure here rather than reaching
    // the caller.
    auto panel = ctx.panelTitled(title);
    if (!panel) throw ScenarioFailure("expected a panel titled \"" + title + "\" on screen, found none");
    return panel;
}

void expectElementEnabled(ScenarioContext& ctx, const StepCall& call, bool enabled) {
    // element already fails when the text is absent or cannot be seen, so only its enabled state
    // is compared here.
    const PanelElement e = ctx.element(call.text(0));
    if (e.enabled != enabled)
        failExpectation("\"" + call.text(0) + "\" " + (enabled ? "enabled" : "disabled"),
                        enabled ? "disabled" : "enabled");
    held(ctx);
}

// The help text of the control under a point (AppKit space), which the system shows as its
// tooltip: in the topmost window there, if it is ours, the innermost control that has one.
std::optional<std::string> helpAt(ScenarioContext& ctx, Point p) {
    const uint32_t topmost = ctx.platform.windowing.windowNumberAt(p, 0);
    // Only our panel that is the topmost window at the point is searched. A point covered by
    // another window's panel therefore yields no help.
    for (const auto& panel : ctx.visiblePanels()) {
        if (panel->windowNumber() != topmost || !panel->contentView()) continue;
        // Among the regions under the point, converted to the panel's coordinates, only those with
        // non-empty help count, and the topmost of them wins.
        const HitRegion* control = panel->contentView()->displayList().topmost(
            panel->convertFromScreen(p), [](const HitRegion& r) { return !r.help.empty(); });
        if (control) return control->help;
    }
    return std::nullopt;
}

// A text as a message names it, "none" for no text.
std::string named(const std::optional<std::string>& text) {
    // Quoted text, or "none": an absent "Save" and a "Save" present differ in the message.
    return text ? "\"" + *text + "\"" : "none";
}

int32_t trackedPID(ScenarioContext& ctx, const StepCall& call) {
    return ctx.application(call.text(0)).pid;
}

Arg settingKey() {
    // Rejects, at parse time, a key that is not a setting by returning an error message; nullopt
    // accepts it.
    return arg::ruled("SETTING", [](const std::string& key) -> std::optional<std::string> {
        if (isSettingKey(key)) return std::nullopt;
        return "unknown setting \"" + key + "\"";
    });
}

}  // namespace

void addExpectSteps(StepTable& t) {
    using namespace arg;
    const Arg app = text("APP"), title = text("TITLE");
    t.push_back(step(
        "expect chips", {{text("DESKTOP"), repeated(title)}},
        [](ScenarioContext& ctx, const StepCall& call) {
            // The script's desktop reference ("2", "F1") becomes the desktop's id before the bar
            // model is asked.
            const uint64_t desktop = ctx.desktop(call.text(0));
            expectEqual(ctx, quotedList(call.texts(1)), quotedList(chipTitles(ctx.barViewModel(), desktop)));
        },
        "A desktop's chips in the bar's order, by title (a group's title, a window's title, or its "
        "application's name when it has none); none listed means no chips."));
    t.push_back(step(
        "expect focused", {{orNone(title)}},
        [](ScenarioContext& ctx, const StepCall& call) {
            // The id is empty when no chip is focused.
            auto id = *ctx.barViewModel().focusedWindowID;
            std::string found = "none";
            // Three outcomes: the focused window's quoted title; a focused id whose window is no
            // longer in the world; or none.
            if (auto title = id ? ctx.windowTitle(*id) : std::nullopt) {
                found = "\"" + *title + "\"";
            } else if (id) {
                found = "a window no longer there";
            }
            expectEqual(ctx, named(call.textOrNone(0)), found);
        },
        "The window the bar shows as focused, by title; none when no chip is focused."));
    t.push_back(step(
        "expect frame", {form(title, frame())},
        [](ScenarioContext& ctx, const StepCall& call) {
            const WorldWindow w = ctx.window(call.text(0));
            if (!near(w.frame, call.rect(1))) failExpectation(rectText(call.rect(1)), rectText(w.frame));
            held(ctx);
        },
        "A window's frame, from the primary display's top-left corner."));
    t.push_back(step(
        "expect desktops", {{title, repeated(text("DESKTOP"))}},
        [](ScenarioContext& ctx, const StepCall& call) {
            const WorldWindow w = ctx.window(call.text(0));
            std::vector<std::string> found;
            for (uint64_t id : w.desktops) found.push_back(ctx.desktopReference(id));
            std::vector<std::string> expected = call.texts(1);
            // Both lists are sorted, so the order in which a script lists the desktops does not
            // matter.
            std::sort(found.begin(), found.end());
            std::sort(expected.begin(), expected.end());
            expectEqual(ctx, quotedList(expected), quotedList(found));
        },
        "The desktops a window is on (none listed: on no desktop)."));
    t.push_back(step(
        "expect panel", {{title}},
        [](ScenarioContext& ctx, const StepCall& call) {
            requirePanel(ctx, call.text(0));
            held(ctx);
        },
        "One of our panels with that title is on screen."));
    t.push_back(step(
        "expect no-panel", {{title}},
        [](ScenarioContext& ctx, const StepCall& call) {
            // Any panel with the title fails the step; none passes.
            if (ctx.panelTitled(call.text(0)))
                failExpectation("no panel titled \"" + call.text(0) + "\"", "one on screen");
            held(ctx);
        },
        "None of our panels on screen has that title."));
    t.push_back(step(
        "expect panel-frame", {form(title, frame())},
        [](ScenarioContext& ctx, const StepCall& call) {
            // The frame is the one the program set. It is compared within a hundredth of a point.
            const Rect frame = requirePanel(ctx, call.text(0))->frame();
            if (!near(frame, call.rect(1))) failExpectation(rectText(call.rect(1)), rectText(frame));
            held(ctx);
        },
        "The frame of one of our panels as the program set it: from the primary screen's "
        "bottom-left corner, y up."));
    t.push_back(step(
        "expect panel-level", {{title, whole("LEVEL")}},
        [](ScenarioContext& ctx, const StepCall& call) {
            const int level = requirePanel(ctx, call.text(0))->level();
            // Both levels are compared as decimal text, so the message shows the numbers.
            expectEqual(ctx, std::to_string(call.whole(1)), std::to_string(level));
        },
        "The window level of one of our panels (0 normal, 3 floating)."));
    t.push_back(step(
        "expect text", {{text("TEXT")}},
        [](ScenarioContext& ctx, const StepCall& call) {
            // Called only for its failure: it throws when the text is missing or hidden, with the
            // reason.
            ctx.element(call.text(0));
            held(ctx);
        },
        "The text is drawn on one of our panels on screen."));
    t.push_back(step(
        "expect whole", {{text("ELEMENT")}, {text("ELEMENT"), whole("N", 1, 1000)}},
        [](ScenarioContext& ctx, const StepCall& call) {
            // With two arguments the second picks the occurrence; otherwise the first place the
            // text shows.
            const int occurrence = call.count() == 2 ? call.whole(1) : 1;
            const EdgeInsets cut = ctx.element(call.text(0), occurrence).cut;
            // The leading and trailing insets are reported as left and right. A cut of 3 at the
            // top and 2.5 on the trailing edge reads "cut by 3 points at the top, 2.5 points at
            // the right".
            const std::pair<const char*, double> edges[] = {
                {"top", cut.top}, {"left", cut.leading}, {"bottom", cut.bottom}, {"right", cut.trailing}};
            std::string found;
            for (const auto& [edge, by] : edges) {
                // Edges with no overrun, zero or below, are left out of the message.
                if (by <= 0) continue;
                std::ostringstream os;
                os << (found.empty() ? "cut by " : ", ") << by << " points at the " << edge;
                found += os.str();
            }
            if (!found.empty())
                failExpectation(
                    "\"" + call.text(0) + "\"" +
                        (occurrence > 1 ? " (occurrence " + std::to_string(occurrence) + ")" : "") +
                        " shown whole",
                    found);
            held(ctx);
        },
        "The text at the N-th place it shows (1 unless given), and the control it labels, show whole: no "
        "edge of their window or of a scroll view cuts them."));
    t.push_back(step(
        "expect no-text", {{text("TEXT")}},
        [](ScenarioContext& ctx, const StepCall& call) {
            // Any visible occurrence fails the step, since findElement looks for the first.
            if (ctx.findElement(call.text(0)))
                failExpectation("no \"" + call.text(0) + "\"", "it on a panel");
            held(ctx);
        },
        "No panel of ours on screen shows the text."));
    t.push_back(step(
        "expect enabled", {{text("ELEMENT")}},
        [](ScenarioContext& ctx, const StepCall& call) { expectElementEnabled(ctx, call, true); },
        "The control labelled with the text takes clicks."));
    t.push_back(step(
        "expect disabled", {{text("ELEMENT")}},
        [](ScenarioContext& ctx, const StepCall& call) { expectElementEnabled(ctx, call, false); },
        "The control labelled with the text is shown but takes no clicks."));
    t.push_back(step(
        "expect help", {{number("X"), number("Y"), orNone(text("TEXT"))}},
        [](ScenarioContext& ctx, const StepCall& call) {
            // The script's point uses a top-left origin; it is converted to AppKit space before
            // the hit test.
            expectEqual(ctx, named(call.textOrNone(2)), named(helpAt(ctx, ctx.toScreen(call.point(0)))));
        },
        "The help text that the control at a point shows as its tooltip, or none."));
    t.push_back(step(
        "expect tooltip", {{orNone(text("TEXT"))}, form(orNone(text("TEXT")), frame())},
        [](ScenarioContext& ctx, const StepCall& call) {
            // Only ordered-in panels count here; whether the window server draws the tooltip is
            // not checked.
            auto tooltip = findOurPanel<AppNameTooltipPanel>(ctx, PanelSight::orderedIn);
            std::optional<std::string> text;
            if (tooltip) {
                // The tooltip's texts are joined with no separator. A tooltip without text leaves
                // the text empty, so it reads as none.
                for (const DrawOp* op : tooltip->contentView()->displayList().texts())
                    text = text.value_or("") + op->joinedText();
            }
            // The frame is checked only in form 1 and only when a tooltip exists. Without one, the
            // text comparison below reports it.
            if (call.form == 1 && tooltip && !near(tooltip->frame(), call.rect(1)))
                failExpectation(rectText(call.rect(1)), rectText(tooltip->frame()));
            expectEqual(ctx, named(call.textOrNone(0)), named(text));
        },
        "The tooltip the program shows of its own above the bar (a pinned app's name): its text, and its "
        "frame "
        "from the primary screen's bottom-left corner, y up; or none shown.",
        [](const StepCall& call) -> std::optional<std::string> {
            // Rejects at parse time a frame given with "none", since there is no tooltip whose
            // frame could be compared.
            if (call.form == 1 && call.is(0, "none")) return "none takes no frame";
            return std::nullopt;
        }));
    t.push_back(step(
        "expect setting", {{settingKey(), text("VALUE")}},
        [](ScenarioContext& ctx, const StepCall& call) {
            // settings() makes the store on first use, reading the settings file then.
            expectEqual(ctx, call.text(1), settingValueText(*ctx.settings(), call.text(0)));
        },
        "A setting as the settings file holds it: text as it is, other values as JSON (true, 36, "
        "[\"a\"]), none when absent."));
    t.push_back(step(
        "expect file", {{text("PATH"), text("TEXT")}},
        [](ScenarioContext& ctx, const StepCall& call) {
            std::string path = call.text(0);
            const std::string prefix = "Application Support/";
            // A leading "Application Support/" is swapped for the user's first such folder.
            // "Application Support/X/a.json" becomes FOLDER/X/a.json.
            if (path.starts_with(prefix)) {
                auto folders = ctx.platform.fileSystem.applicationSupportDirectories();
                if (folders.empty()) throw ScenarioFailure("the user has no Application Support folder");
                path = folders.front() + "/" + path.substr(prefix.size());
            }
            auto contents = ctx.platform.fileSystem.contentsOfFile(path);
            if (!contents) failExpectation("the file " + path, "no file");
            // The text need only occur somewhere in the file; the message shows the whole
            // contents.
            if (contents->find(call.text(1)) == std::string::npos)
                failExpectation("\"" + call.text(1) + "\" in " + path, "\"" + *contents + "\"");
            held(ctx);
        },
        "A file of the user's holds the text; a path starting \"Application Support/\" is in the user's "
        "Application Support folder."));
    t.push_back(step(
        "expect program", {{words({"running", "quit"})}},
        [](ScenarioContext& ctx, const StepCall& call) {
            // "not started" is checked first, because hasQuit is asked only of a program that has
            // started.
            const std::string found = !ctx.hasStarted() ? "not started" : ctx.hasQuit() ? "quit" : "running";
            expectEqual(ctx, call.text(0), found);
        },
        "Whether the program runs or has quit."));
    t.push_back(step(
        "expect observed", {{app, words(kYesNo)}},
        [](ScenarioContext& ctx, const StepCall& call) {
            // mainRuntime fails when the program is not running. That step then fails rather than
            // answering no.
            const bool observed =
                ctx.mainRuntime().windowStore->observerAttachedPIDs().contains(trackedPID(ctx, call));
            expectEqual(ctx, call.text(1), observed ? "yes" : "no");
        },
        "Whether the program's Accessibility observer of the application is attached."));
    t.push_back(step(
        "expect monitoring", {{app, words({"launching", "runningUnobserved", "runningObserved", "none"})}},
        [](ScenarioContext& ctx, const StepCall& call) {
            const auto& records = ctx.mainRuntime().windowStore->lifecycleByPID();
            // An application with no lifecycle record reads as "none".
            auto it = records.find(trackedPID(ctx, call));
            expectEqual(ctx, call.text(1),
                        it == records.end() ? "none" : WindowStore::rawValue(it->second.phase));
        },
        "The phase of the program's launch monitoring of an application: launching, "
        "runningUnobserved, runningObserved, or none."));
    t.push_back(step(
        "expect prompts", {{words(kPermissions), whole("COUNT")}},
        [](ScenarioContext& ctx, const StepCall& call) {
            // The count is compared as text, so zero prompts reads as "0".
            expectEqual(ctx, std::to_string(call.whole(1)),
                        std::to_string(ctx.world.permissionPrompts(call.choice(0, kPermissions))));
        },
        "How often the system asked the user for a permission."));
    t.push_back(step(
        "expect opened", {{text("ADDRESS")}},
        [](ScenarioContext& ctx, const StepCall& call) {
            auto opened = ctx.world.openedURLs();
            // Only the address opened last is compared. When nothing was opened, the message says
            // "nothing".
            expectEqual(ctx, "\"" + call.text(0) + "\"",
                        opened.empty() ? "nothing" : "\"" + opened.back() + "\"");
        },
        "The address the workspace opened last (a page of System Settings)."));
}

}  // namespace qv
