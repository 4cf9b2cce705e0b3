/*
 * Stateless rules the switcher controller relies on: which key and flags trigger it, where the
 * selection starts and how it moves, which windows get pictures and in what order, how cards are
 * ordered, and how an AppKit point becomes a window-server point. switcherOrder splits entries
 * into shown and minimised groups and hands each to historyOrder, which puts windows from the
 * history in history order and slots the rest in by stacking index. It then rotates the focused
 * window to the front. StackIndexes is a vector of (id, stack index) pairs kept sorted by id, so
 * find is a binary search.
 */
#include "switcher/SwitcherRules.h"

#include <algorithm>
#include <climits>
#include <unordered_map>

#include "switcher/WindowSwitcherKeyTap.h"
#include "tracking/PrimaryScreen.h"

namespace qv {

// A rejected shortcut yields SwitcherTrigger's default members. An accepted one keeps its key code
// and has each Carbon modifier bit mapped to its event flag. Shift is refused outright, so an
// accepted trigger's flags hold only Command, Alternate and Control bits.
SwitcherTrigger switcherTrigger(const KeyboardShortcut& shortcut) {
    const uint32_t m = shortcut.modifiers;
    const bool accepted = shortcut.keyCode != WindowSwitcherKeyTap::kEscapeKeyCode && !(m & carbon::kShift) &&
                          holdsCommandOptionOrControl(shortcut);
    if (!accepted) return SwitcherTrigger{};
    CGEventFlags flags = 0;
    if (m & carbon::kCommand) flags |= eventflags::kCommand;
    if (m & carbon::kOption) flags |= eventflags::kAlternate;
    if (m & carbon::kControl) flags |= eventflags::kControl;
    return SwitcherTrigger{shortcut.keyCode, flags};
}

// The optional comparison is false when firstEntryID is empty. Example: focused 7, first entry 7,
// count 3 gives 1; with count 1 it gives 0, because there is nothing to switch to.
int initialSelection(int count, bool backwards, std::optional<uint32_t> focusedWindowID,
                     std::optional<uint32_t> firstEntryID) {
    if (backwards) return count - 1;
    return focusedWindowID && focusedWindowID == firstEntryID && count > 1 ? 1 : 0;
}

// Wrapping uses a double modulo so negative targets land in range: current 0, delta -1, count 5
// gives target -1, then -1 % 5 = -1, +5 = 4, % 5 = 4. Without wrap it clamps: current 1, delta -4
// gives 0; current 3, delta 4, count 5 gives 4.
int movedSelection(int current, int delta, int count, bool wrap) {
    if (count <= 0) return current;
    const int target = current + delta;
    if (wrap) return ((target % count) + count) % count;
    return target < 1 ? 0 : std::min(count - 1, target);
}

std::vector<uint32_t> captureOrder(const std::vector<SwitcherEntry>& entries, int selectedIndex) {
    std::vector<uint32_t> ids;
    const int n = static_cast<int>(entries.size());
    if (n == 0) return ids;
    // An out-of-range selection still gives a full round: n 4, selectedIndex 9 gives start 3, then
    // visits 3, 0, 1, 2.
    const int start = std::clamp(selectedIndex, 0, n - 1);
    for (int k = 0; k < n; ++k) {
        const SwitcherEntry& e = entries[static_cast<size_t>((start + k) % n)];
        if (!e.isMinimized) ids.push_back(e.id);
    }
    return ids;
}

std::vector<uint32_t> picturesWanted(const std::vector<SwitcherEntry>& entries, int selectedIndex,
                                     int columns, int firstRow, int endRow, int rowsAhead) {
    // Covers indexes from row firstRow - rowsAhead to row endRow + rowsAhead, clipped to the
    // entries. Example: 3 columns, rows [2, 4), rowsAhead 1 gives indexes 3 to 14, rows 1 to 4.
    // emplace keeps the first index of a repeated id.
    const int c = std::max(1, columns);
    const int n = static_cast<int>(entries.size());
    std::unordered_map<uint32_t, int> rowByID;
    for (int i = std::max(0, (firstRow - rowsAhead) * c); i < std::min(n, (endRow + rowsAhead) * c); ++i)
        rowByID.emplace(entries[static_cast<size_t>(i)].id, i / c);
    std::vector<uint32_t> inSight, ahead;
    // Walking captureOrder keeps the order that starts at the selected card within both lists. Ids
    // outside the covered rows are skipped.
    for (uint32_t id : captureOrder(entries, selectedIndex)) {
        auto row = rowByID.find(id);
        if (row == rowByID.end()) continue;
        (row->second >= firstRow && row->second < endRow ? inSight : ahead).push_back(id);
    }
    inSight.insert(inSight.end(), ahead.begin(), ahead.end());
    return inSight;
}

Point windowServerPoint(Point fromAppKit, const std::vector<Screen>& screens, uint32_t mainDisplayID) {
    const Screen* primary = primaryScreen(screens, mainDisplayID);
    // With no primary screen, the point is flipped about a height of zero.
    if (!primary) return Point{fromAppKit.x, -fromAppKit.y};
    return flipVertically(fromAppKit, primary->frame.height());
}

StackIndexes::StackIndexes(std::initializer_list<std::pair<uint32_t, int>> indexes) : byID_(indexes) {
    // Sorting pairs orders equal ids by index, so find returns the smallest index of a repeated
    // id.
    std::sort(byID_.begin(), byID_.end());
}

// Neither sorted nor checked: input out of id order makes find miss ids that are present.
StackIndexes StackIndexes::ofSorted(std::vector<std::pair<uint32_t, int>> byID) {
    StackIndexes indexes;
    indexes.byID_ = std::move(byID);
    return indexes;
}

std::optional<int> StackIndexes::find(uint32_t windowID) const {
    auto it = std::lower_bound(byID_.begin(), byID_.end(), windowID,
                               [](const std::pair<uint32_t, int>& e, uint32_t id) { return e.first < id; });
    // lower_bound gives the first pair whose id is not below windowID; the id must still match
    // exactly.
    if (it == byID_.end() || it->first != windowID) return std::nullopt;
    return it->second;
}

namespace {

// Recent entries by their place in the history; the others slotted in before the first recent
// entry that stands further back in the stack. Orders the indexes of `group` into `entries`, with
// each entry's keys found once; `rankByID` holds the history's ids with their places, sorted by id.
void historyOrder(const std::vector<SwitcherEntry>& entries, const std::vector<size_t>& group,
                  const std::vector<std::pair<uint32_t, size_t>>& rankByID, const StackIndexes& stackIndexByID,
                  std::vector<size_t>& order) {
    std::vector<std::optional<size_t>> rank(group.size());
    std::vector<std::optional<int>> stack(group.size());
    std::vector<size_t> inHistory, others;  // positions in `group`
    for (size_t g = 0; g < group.size(); ++g) {
        const uint32_t id = entries[group[g]].id;
        auto r = std::lower_bound(rankByID.begin(), rankByID.end(), id,
                                  [](const std::pair<uint32_t, size_t>& e, uint32_t i) { return e.first < i; });
        // rankByID is stably sorted, so lower_bound finds an id's earliest place in the history.
        if (r != rankByID.end() && r->first == id) rank[g] = r->second;
        stack[g] = stackIndexByID.find(id);
        (rank[g] ? inHistory : others).push_back(g);
    }
    std::stable_sort(inHistory.begin(), inHistory.end(),
                     [&](size_t a, size_t b) { return *rank[a] < *rank[b]; });
    // Entries with no stack index sort last as INT_MAX; stable sorting keeps their input order
    // among themselves.
    std::stable_sort(others.begin(), others.end(), [&](size_t a, size_t b) {
        return stack[a].value_or(INT_MAX) < stack[b].value_or(INT_MAX);
    });

    // Only the recent entries that are stacked anchor the others, so where another entry goes
    // depends on them alone: before the first whose stack index exceeds its own, which is the first
    // place where the deepest index of the anchors so far exceeds it. Entries bound for the same
    // place keep their sorted order; those with no place go last, in the same order.
    std::vector<int> deepestSoFar(inHistory.size());
    // deepestSoFar never decreases, which upper_bound needs. Example: recent stack indexes 3,
    // none, 1, 6 give 3, 3, 3, 6. An other at 2 goes to place 0, at 4 to place 3, and at 7 to
    // place 4, after all recent entries.
    int deepest = -1;
    for (size_t k = 0; k < inHistory.size(); ++k) {
        if (auto s = stack[inHistory[k]]) deepest = std::max(deepest, *s);
        deepestSoFar[k] = deepest;
    }
    std::vector<std::pair<size_t, size_t>> slotted;  // place among the recent entries, position
    slotted.reserve(others.size());
    for (size_t g : others) {
        const size_t at =
            stack[g]
                ? static_cast<size_t>(std::upper_bound(deepestSoFar.begin(), deepestSoFar.end(), *stack[g]) -
                                      deepestSoFar.begin())
                : inHistory.size();
        slotted.emplace_back(at, g);
    }
    // Stable by place alone, so entries bound for one place keep the stack order from the earlier
    // sort.
    std::stable_sort(slotted.begin(), slotted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    auto next = slotted.begin();
    // Merges the lists: before recent entry k come the others whose place is k.
    for (size_t k = 0; k < inHistory.size(); ++k) {
        for (; next != slotted.end() && next->first == k; ++next) order.push_back(group[next->second]);
        order.push_back(group[inHistory[k]]);
    }
    for (; next != slotted.end(); ++next) order.push_back(group[next->second]);
}

}  // namespace

std::vector<SwitcherEntry> switcherOrder(std::vector<SwitcherEntry> entries,
                                         const std::vector<uint32_t>& recency,
                                         const StackIndexes& stackIndexByID,
                                         std::optional<uint32_t> focusedWindowID) {
    // The history's ids paired with their places, for binary search by id in historyOrder.
    std::vector<std::pair<uint32_t, size_t>> rankByID;
    rankByID.reserve(recency.size());
    for (size_t i = 0; i < recency.size(); ++i) rankByID.emplace_back(recency[i], i);
    // The history holds an id once; should it not, the first place counts.
    std::stable_sort(rankByID.begin(), rankByID.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<size_t> shown, minimized;
    for (size_t i = 0; i < entries.size(); ++i) (entries[i].isMinimized ? minimized : shown).push_back(i);
    std::vector<size_t> order;
    order.reserve(entries.size());
    // The shown group is ordered first, so minimised windows all follow the shown ones.
    historyOrder(entries, shown, rankByID, stackIndexByID, order);
    historyOrder(entries, minimized, rankByID, stackIndexByID, order);
    std::vector<SwitcherEntry> out;
    out.reserve(entries.size());
    // entries is taken by value, so its elements can be moved out.
    for (size_t i : order) out.push_back(std::move(entries[i]));
    if (focusedWindowID) {
        auto it = std::find_if(out.begin(), out.end(),
                               [&](const SwitcherEntry& e) { return e.id == *focusedWindowID; });
        // rotate moves only the focused entry to the front and keeps the others' relative order.
        // This applies even if the focused entry is minimised.
        if (it != out.end() && it != out.begin()) std::rotate(out.begin(), it, it + 1);
    }
    return out;
}

}  // namespace qv
