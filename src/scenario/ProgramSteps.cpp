// Steps that run the program itself: its start, the clock, screenshots, settings and what it shows.
#include <cmath>
#include <fstream>
#include <sstream>

#include "bar/BarManager.h"
#include "bar_views/ChipSheet.h"
#include "launcher/KeyNames.h"
#include "model/BarMetrics.h"
#include "scenario/Context.h"
#include "tiling/SnapLayout.h"
#include "tiling/TilingArea.h"
#include "tracking/SpaceWindows.h"

namespace qv {

namespace {

// Upper bound of the "advance" step's SECONDS argument, so one step moves the virtual clock by at
// most 3600 seconds.
constexpr double kLongestAdvance = 3600;

// Prints, for each display and then each of its desktops, the chips the bar view model yields for
// that desktop. Full-screen desktops are listed without chips because they have no bar. Each chip
// becomes one text, and the texts are joined by ", ", or "no chips" is printed when there are
// none.
void showChips(ScenarioContext& ctx) {
    BarViewModel& model = ctx.barViewModel();
    for (const WorldDisplay& d : ctx.world.displays()) {
        ctx.out << "  " << ctx.displayName(d.id) << "\n";
        for (const WorldDesktop& desk : d.desktops) {
            const std::string ref = ctx.desktopReference(desk.id);
            if (desk.fullScreen) {
                ctx.out << "    desktop " << ref << " (full screen, no bar)\n";
                continue;
            }
            ctx.out << "    desktop " << ref << (desk.active ? " (active)" : "") << ": ";
            std::vector<std::string> chips;
            // An item carries either a single chip or a group. The lines below read the group's
            // fields whenever the chip pointer is null.
            for (const DisplayItem& item : model.displayItems(desk.id, std::nullopt)) {
                const ChipData* chip = item.chip();
                const GroupedChipData* group = item.groupData();
                std::string text = itemTitle(item);
                if (group && group->windowCount > 1)
                    text += " (" + std::to_string(group->windowCount) + " windows)";
                // The parts are added in a fixed order: title, window count, badge, then "> " in
                // front. For example, a focused group of 3 windows titled "Mail" with badge "2"
                // prints "> Mail (3 windows) [2]".
                const auto& badge = chip ? chip->badge : group->badge;
                if (badge) text += " [" + *badge + "]";
                if (chip ? chip->isFocused : group->isFocused) text = "> " + text;
                if (chip ? chip->wantsAttention : group->wantsAttention) text += " (wants attention)";
                if (chip && chip->isMinimized) text += " (minimised)";
                chips.push_back(text);
            }
            // The separator goes before every chip but the first.
            for (size_t i = 0; i < chips.size(); ++i) ctx.out << (i ? ", " : "") << chips[i];
            ctx.out << (chips.empty() ? "no chips\n" : "\n");
        }
    }
}

// Prints the settings file's location, or "(none: never saved)" when there is no file URL. It also
// prints the bar size with the heights BarMetrics derives from the stored setting, the theme, and
// the launcher shortcut.
void showSettings(ScenarioContext& ctx) {
    auto settings = ctx.settings();
    const UserSettingsData& d = *settings->data;
    const BarMetrics metrics = BarMetrics::fromSetting(d.barSize);
    ctx.out << "  file " << settings->fileURL().value_or("(none: never saved)") << "\n";
    ctx.out << "  bar " << rawValue(metrics.barSize) << ", " << barHeight(metrics.barSize)
            << " pt high, chips " << metrics.chipHeight << " pt; theme " << rawValue(settings->theme())
            << "\n";
    // The shortcut exists only when both the key code and the modifiers are stored. With either
    // one missing, nullopt goes to shortcutDisplayText, which chooses the text for that case.
    std::optional<KeyboardShortcut> launcher;
    if (d.hotkeyKeyCode && d.hotkeyModifiers)
        launcher = KeyboardShortcut{*d.hotkeyKeyCode, *d.hotkeyModifiers};
    ctx.out << "  launcher shortcut: " << shortcutDisplayText(launcher, ctx.platform.carbon) << "\n";
}

// The program's bars, once it runs past the permissions gate.
BarManager* runningBars(ScenarioContext& ctx) {
    // Before "start" there is no program, so this returns null without asking for the bar manager.
    if (!ctx.hasStarted()) return nullptr;
    try {
        return &ctx.barManager();
    } catch (const ScenarioFailure&) {
        return nullptr;  // behind the gate: no bars yet
    }
}

// Each screen's snap layouts, as zones in percent of its usable area (the area tiling fills: below
// the menu bar and above the bar): "(x,y wxh)" each.
void showSnapLayouts(ScenarioContext& ctx) {
    // Frames are flipped against the first screen's top edge. With no screens the height is 0, and
    // the loop below does not run.
    const auto screens = ctx.platform.displays.screens();
    const double primaryHeight = screens.empty() ? 0 : screens.front().frame.maxY();
    BarManager* bars = runningBars(ctx);
    for (const Screen& screen : screens) {
        const auto display = SpaceWindows::displayID(screen);
        // The bar height is 0 when the program is not running or the screen has no display ID. The
        // usable area then excludes only what the visible frame excludes.
        const double barHeight = bars && display ? bars->barHeight(*display) : 0;
        const Rect frame = flipVertically(screen.frame, primaryHeight);
        const Rect visible = flipVertically(screen.visibleFrame, primaryHeight);
        const Rect usable = usableFrame(frame, visible, barHeight);
        // Dividing by at least 1 keeps a zero-height area from dividing by zero. For example, a
        // usable area of 1440 x 870 gives an aspect of about 1.655.
        const double aspect = usable.width() / std::max(usable.height(), 1.0);
        SnapFlyoutMetrics metrics(SnapLayout::presets(aspect, usable.width()), aspect);
        ctx.out << "  " << (display ? ctx.displayName(*display) : screen.localizedName) << ", usable " << usable.width() << " x " << usable.height()
                << ": " << metrics.layouts.size() << " snap layouts, flyout " << metrics.size.width << " x "
                << metrics.size.height << "\n";
        for (const SnapLayout& layout : metrics.layouts) {
            ctx.out << "   ";
            for (const Rect& z : layout.zones) {
                // Zones are fractions of the usable area, printed as rounded percentages. For
                // example, a right half of full height (x 0.5, y 0, w 0.5, h 1) prints "(50,0
                // 50x100)".
                ctx.out << " (" << std::lround(z.minX() * 100) << "," << std::lround(z.minY() * 100) << " "
                        << std::lround(z.width() * 100) << "x" << std::lround(z.height() * 100) << ")";
            }
            ctx.out << "\n";
        }
    }
}

}  // namespace

// Writes to outDir/NAME.svg, with NAME taken from the step's first text. Binary mode keeps the
// SVG's bytes unchanged. The stream is checked after close so that a failed flush also counts as a
// failure. A failure throws a script error carrying the step's line, which outcomeOf turns into
// exit code 2. Only pictures written successfully are recorded, and the runner's summary counts
// them.
void writePicture(ScenarioContext& ctx, const StepCall& call, const std::string& svg) {
    const auto path = ctx.outDir / (call.text(0) + ".svg");
    std::ofstream file(path, std::ios::binary);
    file << svg;
    file.close();
    if (!file) throw ScenarioScriptError(call.line, "cannot write " + path.string());
    ctx.screenshots.push_back(path);
    ctx.out << "  picture " << path.string() << "\n";
}

void addProgramSteps(StepTable& table) {
    table.push_back(step(
        "start", {{}}, [](ScenarioContext& ctx, const StepCall&) { ctx.startProgram(); },
        "Starts the program: the entry point's steps, then its run loop plays the rest of the "
        "script."));
    // This is the only step in this table flagged once.
    table.back().once = true;
    table.push_back(step(
        "advance", {{arg::number("SECONDS", 0, kLongestAdvance)}},
        [](ScenarioContext& ctx, const StepCall& call) { ctx.runtime.advance(call.number(0)); },
        "Moves the clock on; everything due meanwhile runs in time order."));
    table.push_back(step(
        "screenshot", {{arg::name("NAME")}},
        [](ScenarioContext& ctx, const StepCall& call) {
            writePicture(ctx, call, ctx.backend.screenshotSvg());
        },
        "Writes a picture of every display, as the user sees them, to DIR/NAME.svg."));
    // ScenarioSession::play lets looksOnly steps run after the program has quit. writesPictures
    // makes runScenario prepare the output folder before anything is played.
    table.back().looksOnly = table.back().writesPictures = true;
    table.push_back(step(
        "chip-sheet", {{arg::name("NAME")}},
        [](ScenarioContext& ctx, const StepCall& call) {
            writePicture(ctx, call, chipSheetSvg(ctx.platform));
        },
        "Writes the sheet of chips at every bar size over every bar background to DIR/NAME.svg."));
    table.back().looksOnly = table.back().writesPictures = true;
    table.push_back(setSettingStep());
    table.push_back(step(
        "say", {{arg::repeated(arg::text("TEXT"))}},
        [](ScenarioContext& ctx, const StepCall& call) {
            std::string line;
            // Joins the repeated words with single spaces. For example, "say Now the bar" prints
            // "Now the bar".
            for (const std::string& word : call.texts(0)) line += (line.empty() ? "" : " ") + word;
            ctx.out << line << "\n";
        },
        "Prints a line of the script's own, to tell what comes next."));
    // Marked looksOnly so that narration still plays after the program has quit.
    table.back().looksOnly = true;
    table.push_back(step(
        "show chips", {{}}, [](ScenarioContext& ctx, const StepCall&) { showChips(ctx); },
        "Prints every desktop's chips as the bar model holds them (\">\" marks the focused one)."));
    table.push_back(step(
        "show snap-layouts", {{}}, [](ScenarioContext& ctx, const StepCall&) { showSnapLayouts(ctx); },
        "Prints each screen's snap layouts as zones in percent of its usable area."));
    table.push_back(step(
        "show settings", {{}}, [](ScenarioContext& ctx, const StepCall&) { showSettings(ctx); },
        "Prints where the settings are kept, what the bar size and theme come to, and the "
        "launcher's shortcut."));
}

// The table is built once, on the first call. The order of the add calls is the order of the rows
// in the table.
const StepTable& scenarioSteps() {
    static const StepTable table = [] {
        StepTable t;
        addProgramSteps(t);
        addWorldSteps(t);
        addUserSteps(t);
        addExpectSteps(t);
        addBarSteps(t);
        addDesktopListSteps(t);
        addChipSteps(t);
        addSystemSteps(t);
        addNavigationSteps(t);
        addLauncherSteps(t);
        addTilingSteps(t);
        addThumbnailSteps(t);
        addSwitcherSteps(t);
        addSettingsWindowSteps(t);
        addOracleSteps(t);
        return t;
    }();
    return table;
}

}  // namespace qv
