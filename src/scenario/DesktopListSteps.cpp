// Steps of the bar's menus and its desktop switcher: what an open menu offers, the switcher's
// click, and the desktop list it opens above the bar.
#include <algorithm>
#include <sstream>

#include "bar/BarPanel.h"
#include "bar_views/SpaceListPanel.h"
#include "scenario/Context.h"

namespace qv {

namespace {

// The list's texts top to bottom, the active desktop's title after a "●".
std::vector<std::string> listTexts(const SpaceListPanel& panel) {
    // Marks are the filled circles with a visible alpha. The loop that follows pairs each text
    // with a mark whose vertical centre lies within the text's frame and which ends left of the
    // text, less than 20 points before it. For example, a mark spanning x 10 to 16 beside a text
    // starting at x 30 leaves a gap of 14, so that text is marked.
    const DisplayList& list = panel.contentView()->displayList();
    std::vector<Rect> marks;
    for (const DrawOp& op : list.ops) {
        if (op.kind == DrawOp::Kind::shape && op.shape.kind == ShapeKind::circle && op.fill &&
            op.fill->color.a > 0)
            marks.push_back(op.frame);
    }
    // The output keeps the order in which the display list yields its texts, one entry per text
    // op.
    std::vector<std::string> out;
    for (const DrawOp* op : list.texts()) {
        const bool marked = std::any_of(marks.begin(), marks.end(), [&](const Rect& m) {
            return m.midY() >= op->frame.minY() && m.midY() <= op->frame.maxY() &&
                   m.maxX() <= op->frame.minX() && op->frame.minX() - m.maxX() < 20;
        });
        // The mark goes before the joined text with one space, as scripts write it: "● Desktop 2".
        out.push_back(marked ? "● " + op->joinedText() : op->joinedText());
    }
    return out;
}

// "Move to" > "Dell", as scripts write a path of titles.
std::string menuPath(const std::vector<std::string>& titles) {
    std::string out;
    // {"Move to", "Dell"} gives "Move to" > "Dell", each title quoted. An empty path gives an
    // empty string.
    for (const std::string& t : titles) out += (out.empty() ? "\"" : " > \"") + t + "\"";
    return out;
}

// Why a path of titles leads to no submenu of the open menu: no menu is open, an item of the path
// is missing from the menu before it, or the last item opens no submenu.
std::string whyNoSubmenu(ScenarioContext& ctx, const std::vector<std::string>& path) {
    // An absent item list for the empty path means no menu is open at all.
    if (!ctx.world.openMenuItems({})) return "no open menu";
    std::vector<std::string> reached;
    for (const std::string& title : path) {
        const std::string where = reached.empty() ? "the open menu" : "the submenu " + menuPath(reached);
        // Fetched before the title is appended, so these are the items of the menu the title is
        // looked for in. The list is present here: the open menu was checked above, and each
        // deeper level passed the submenu check of the previous round.
        const auto items = ctx.world.openMenuItems(reached);
        reached.push_back(title);
        // No mark at all means the menu holds no item with this title.
        if (!ctx.world.openMenuItemMark(reached))
            return "no item \"" + title + "\" in " + where + ", which holds " + quotedList(*items);
        // The item exists but opens no submenu, so the rest of the path cannot be followed.
        if (!ctx.world.openMenuItems(reached))
            return "the item " + menuPath(reached) + ", which opens no submenu";
    }
    // Reached when every title was found and opened a submenu. It is also reached at once for an
    // empty path while a menu is open.
    return "no submenu " + menuPath(path);
}

}  // namespace

void addDesktopListSteps(StepTable& t) {
    using namespace arg;
    t.push_back(step(
        "click-switcher", {{text("BAR")}},
        [](ScenarioContext& ctx, const StepCall& call) {
            // Fails the step when the script names no such bar.
            const ScriptBar bar = scriptBar(ctx, call.text(0));
            const DisplayList& list = bar.panel->contentView()->displayList();
            const HitRegion* button = nullptr;
            // The loop keeps the last region whose help text starts with "Desktop ", so a later
            // one overrides an earlier one.
            for (const HitRegion& r : list.regions) {
                if (r.help.starts_with("Desktop ")) button = &r;
            }
            if (!button) throw ScenarioFailure("bar " + call.text(0) + " shows no desktop switcher");
            // The button's centre is in the panel's coordinates. It is converted to screen space
            // before the click.
            ctx.click(bar.panel->convertToScreen({button->frame.midX(), button->frame.midY()}));
        },
        "Clicks the desktop switcher of a bar (\"N\" desktop N's, \"N@DISPLAY\" its mirror on a "
        "display)."));
    t.push_back(step(
        "expect menu", {{words({"none"})}, {repeated(text("[TITLE... >] ITEM"), 1)}},
        [](ScenarioContext& ctx, const StepCall& call) {
            // Form 0 is "expect menu none": any open menu fails it, and the message lists that
            // menu's items.
            if (call.form == 0) {
                if (auto open = ctx.world.openMenuItems({}))
                    failExpectation("no open menu", quotedList(*open));
                return;
            }
            std::vector<std::string> path, items;
            bool inPath = false;
            // A first pass only learns whether a ">" occurs. When it does, the tokens before the
            // first ">" form the path. For `"Move to" > "Desktop 2"` the path is {"Move to"} and
            // the items are {"Desktop 2"}. When it does not, every token is an item of the top
            // menu.
            for (size_t i = 0; i < call.count(); ++i) inPath = inPath || call.is(i, ">");
            for (size_t i = 0; i < call.count(); ++i) {
                // Only the first ">" ends the path. A later ">" falls through and is kept as an
                // item's text.
                if (inPath && call.is(i, ">")) {
                    inPath = false;
                    continue;
                }
                (inPath ? path : items).push_back(call.text(i));
            }
            auto found = ctx.world.openMenuItems(path);
            // When the path leads nowhere, the message says which step of it broke rather than
            // listing items.
            if (!found) failExpectation(quotedList(items), whyNoSubmenu(ctx, path));
            expectEqual(ctx, quotedList(items), quotedList(*found));
        },
        "The items of the open menu in order, a separator as \"-\" and a submenu's symbol before "
        "its title; with titles before a \">\", the items of that submenu: expect menu \"Move to\" > "
        "\"Desktop 2\". none: no menu is open."));
    t.push_back(step(
        "expect menu-mark", {{repeated(text("TITLE"), 1), words({"check", "mixed", "none"})}},
        [](ScenarioContext& ctx, const StepCall& call) {
            // The last token is the mark word. It is dropped so the path holds only item titles.
            std::vector<std::string> path = call.texts(0);
            path.pop_back();
            requireOpenMenu(ctx);
            const auto mark = ctx.world.openMenuItemMark(path);
            if (!mark) throw ScenarioFailure("no item " + quotedList(path) + " in an open menu");
            static const char* const kWords[] = {"none", "check", "mixed"};
            // The mark's numeric value indexes this table, in the order none, check, mixed.
            expectEqual(ctx, call.text(call.count() - 1), kWords[static_cast<int>(*mark)]);
        },
        "The mark before an item of the open menu, reached by its titles through submenus: a check "
        "mark, a dash for a mixed state, or none."));
    // A list is written as its frame, then one or more texts.
    const Form none = {words({"none"})}, list = form(frame(), repeated(text("TEXT"), 1));
    t.push_back(step(
        "expect desktop-list", {none, list, form(words({"shown"}), none), form(words({"shown"}), list)},
        [](ScenarioContext& ctx, const StepCall& call) {
            // Forms 2 and 3 begin with the word "shown", which shifts every later argument by one.
            // That word also makes the search count only panels the window server really draws.
            const bool worded = call.form >= 2;
            auto list = findOurPanel<SpaceListPanel>(ctx, panelSight(call, worded));
            if (call.form == 0 || call.form == 2) {
                if (list) failExpectation("no desktop list", rectText(list->frame()));
                held(ctx);
                return;
            }
            // The frame takes four arguments starting here, so the texts start four places later.
            const size_t at = worded ? 1 : 0;
            if (!list) failExpectation("a desktop list", "none open");
            // The frame is compared within a hundredth of a point before the texts, so a misplaced
            // list reports its frame first.
            if (!near(list->frame(), call.rect(at)))
                failExpectation(rectText(call.rect(at)), rectText(list->frame()));
            expectEqual(ctx, quotedList(call.texts(at + 4)), quotedList(listTexts(*list)));
        },
        "The open desktop list: its frame (from the primary screen's bottom-left corner, y up) and "
        "its texts top to bottom (header, titles, window counts), the active desktop's title after "
        "\"● \"; none: no list is open. shown: one the window server really draws."));
}

}  // namespace qv
