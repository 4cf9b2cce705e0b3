/*
 * Queries the window server about Spaces: which Spaces each display has, which is current, which
 * Spaces a window is on, which windows a Space holds, and windows' parents. It also moves a window
 * between Spaces. The managed-display-spaces answer is the shared input of getSpaces,
 * getActiveSpaceIDs and activeSpace. Within a SpaceListingScope that answer is fetched once per
 * server and connection and reused, with its parsed SpaceInfo list cached beside it. Display
 * identifiers from the answer are matched to screens by display number, by the words MAIN or
 * PRIMARY, or by display UUID, after trimming and uppercasing.
 */
#include "tracking/SpaceWindows.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "tracking/PrimaryScreen.h"

namespace qv {

namespace {

// The entry points the child-window query needs; parentWindowIDs runs the query only when the
// window server has every one of them.
constexpr std::array<const char*, 5> kWindowQueryNames = {
    "SLSWindowQueryWindows",        "SLSWindowQueryResultCopyWindows", "SLSWindowIteratorAdvance",
    "SLSWindowIteratorGetWindowID", "SLSWindowIteratorGetParentID",
};

// The same six characters that std::isspace accepts in the C locale, with no dependence on the
// current locale.
bool isSpaceOrNewline(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trimWhitespace(std::string_view s) {
    while (!s.empty() && isSpaceOrNewline(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpaceOrNewline(s.back())) s.remove_suffix(1);
    return s;
}

// A decimal text that fits 32 unsigned bits, with an optional leading "+".
std::optional<uint32_t> parseDisplayID(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    uint32_t v = 0;
    // e.g. "+42" gives 42; "" and "+" give none; "42x" fails because from_chars stops before the
    // end; "4294967296" fails as out of range.
    auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

// The number object comes first, then each native width; an unsigned 32-bit value widens into 64
// bits without loss.
std::optional<int64_t> signedIntegerOf(const Value& v) {
    if (auto n = v.asNumberObject()) return n->int64Value();
    if (auto i = v.asInt64()) return *i;
    if (auto i = v.asInt32()) return *i;
    if (auto u = v.asUInt32()) return int64_t{*u};
    return std::nullopt;
}

}  // namespace

// Both capabilities are fixed at construction: child-window filtering only from operating-system
// major version 27 on, and the query path only when every name in kWindowQueryNames is present.
SpaceWindows::SpaceWindows(Platform& platform)
    : platform_(platform),
      filtersChildWindows_(platform.system.operatingSystemMajorVersion() >= 27),
      hasWindowQueryFunctions_(
          std::all_of(kWindowQueryNames.begin(), kWindowQueryNames.end(),
                      [&](const char* n) { return platform.windowServer.hasEntryPoint(n); })) {}

std::map<uint64_t, const SpaceWindows::SpaceInfo*> SpaceWindows::indexByID(
    const std::vector<SpaceInfo>& spaces) {
    std::map<uint64_t, const SpaceInfo*> out;
    // emplace keeps the first Space of a repeated id. The pointers point into `spaces`, which must
    // outlive the map.
    for (const auto& s : spaces) out.emplace(s.spaceID, &s);
    return out;
}

// e.g. " {abc-12} " becomes "ABC-12". Braces are stripped only after the outer whitespace, so " {
// abc } " keeps the spaces inside: " ABC ".
std::string SpaceWindows::normalizedDisplayIdentifier(std::string_view identifier) {
    std::string_view s = trimWhitespace(identifier);
    while (!s.empty() && (s.front() == '{' || s.front() == '}')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == '{' || s.back() == '}')) s.remove_suffix(1);
    std::string out(s);
    // The cast to unsigned char keeps toupper defined for bytes above 127.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
    return out;
}

// A blank or all-space string falls through to the index name, e.g. index 1 gives "Display 1". A
// number object gives its string form.
std::string SpaceWindows::displayIdentifier(const Value& value, int64_t fallbackIndex) {
    if (const std::string* s = value.asString()) {
        std::string_view t = trimWhitespace(*s);
        if (!t.empty()) return std::string(t);
    } else if (auto n = value.asNumberObject()) {
        return n->stringValue();
    } else if (auto u = value.asUUIDString()) {
        return *u;
    }
    return "Display " + std::to_string(fallbackIndex);
}

// Unsigned 64-bit comes first, then a number object, then the signed kinds only when they are not
// negative, so a negative id gives none rather than wrapping round.
std::optional<uint64_t> SpaceWindows::spaceID(const Value& value) {
    if (auto u = value.asUInt64()) return *u;
    if (auto n = value.asNumberObject()) return n->uint64Value();
    if (auto i = value.asInt64(); i && *i >= 0) return static_cast<uint64_t>(*i);
    if (auto i = value.asInt32(); i && *i >= 0) return static_cast<uint64_t>(*i);
    if (auto u = value.asUInt32()) return uint64_t{*u};
    return std::nullopt;
}

std::optional<uint64_t> SpaceWindows::extractSpaceID(const Value& spaceDictionary) {
    // The keys are tried in this order, and the first one that reads as an id wins.
    for (const char* key : {"id64", "ManagedSpaceID", "id"}) {
        if (auto id = spaceID(spaceDictionary[key])) return id;
    }
    return std::nullopt;
}

namespace {

// The innermost open scope on this thread; each scope keeps the one it replaced.
thread_local SpaceListingScope* currentListingScope = nullptr;

}  // namespace

// Scopes must end in reverse order of creation on the same thread, since each destructor restores
// the pointer it saved.
SpaceListingScope::SpaceListingScope() : outer_(currentListingScope) {
    currentListingScope = this;
}

SpaceListingScope::~SpaceListingScope() {
    currentListingScope = outer_;
}

std::shared_ptr<const SpaceWindows::Listing> SpaceWindows::managedDisplaySpaces(uint32_t connectionID) const {
    SpaceListingScope* scope = currentListingScope;
    while (scope && scope->outer_) scope = scope->outer_;
    const WindowServer* server = &platform_.windowServer;
    if (scope) {
        for (const SpaceListingScope::Answer& a : scope->answers_) {
            if (a.server == server && a.connection == connectionID) return a.value;
        }
    }
    // Without a scope, every call fetches afresh. The spaces slot starts empty and is filled on
    // first use by sharedSpaces.
    auto answer = std::make_shared<const Listing>(
        Listing{platform_.windowServer.copyManagedDisplaySpaces(connectionID), nullptr});
    // The shared_ptr keeps the answer alive for callers even after the scope ends.
    if (scope) scope->answers_.push_back({server, connectionID, answer});
    return answer;
}

std::vector<SpaceWindows::SpaceInfo> SpaceWindows::getSpaces(uint32_t connectionID) const {
    // Returns a copy, so a caller may change it without touching the cached list.
    return *sharedSpaces(connectionID);
}

std::shared_ptr<const std::vector<SpaceWindows::SpaceInfo>> SpaceWindows::sharedSpaces(
    uint32_t connectionID) const {
    const auto kept = managedDisplaySpaces(connectionID);
    // The answer is parsed once per cached listing; later calls in the same scope get the same
    // vector.
    if (!kept->spaces)
        kept->spaces = std::make_shared<const std::vector<SpaceInfo>>(readSpaces(kept->answer));
    return kept->spaces;
}

// Displays whose Spaces are not an array of dictionaries are skipped, as are Spaces with neither
// id64 nor ManagedSpaceID. displayIndex and spaceIndex keep the positions in the answer, so
// skipped entries leave gaps. A missing type reads as 0.
std::vector<SpaceWindows::SpaceInfo> SpaceWindows::readSpaces(const std::optional<Value>& answer) {
    if (!answer) return {};
    auto displays = answer->asDictionaryArray();
    if (!displays) return {};
    std::vector<SpaceInfo> out;
    for (size_t d = 0; d < displays->size(); ++d) {
        const Value::Dictionary& display = *(*displays)[d];
        std::string identifier =
            displayIdentifier(valueFor(display, "Display Identifier"), static_cast<int64_t>(d));
        auto spaces = valueFor(display, "Spaces").asDictionaryArray();
        if (!spaces) continue;
        out.reserve(out.size() + spaces->size());
        for (size_t s = 0; s < spaces->size(); ++s) {
            const Value::Dictionary& space = *(*spaces)[s];
            auto id = spaceID(valueFor(space, "id64"));
            if (!id) id = spaceID(valueFor(space, "ManagedSpaceID"));
            if (!id) continue;
            out.push_back(SpaceInfo{static_cast<int64_t>(d), identifier, static_cast<int64_t>(s), *id,
                                    signedIntegerOf(valueFor(space, "type")).value_or(0)});
        }
    }
    return out;
}

// For each display, the current Space comes, in turn, from a Current Space dictionary, a Current
// Space number, Current Space ID, and then the first Space flagged Current Space or isCurrent.
std::vector<uint64_t> SpaceWindows::getActiveSpaceIDs(uint32_t connectionID) const {
    const auto kept = managedDisplaySpaces(connectionID);
    const std::optional<Value>& answer = kept->answer;
    std::vector<uint64_t> ids;
    if (answer) {
        // The array is walked only when it also reads as an array of dictionaries.
        if (const Value::Array* displays = answer->asArray(); displays && answer->asDictionaryArray()) {
            for (const Value& display : *displays) {
                const Value& current = display["Current Space"];
                std::optional<uint64_t> id;
                if (current.asDictionary()) id = extractSpaceID(current);
                if (!id) id = spaceID(current);
                if (!id) id = spaceID(display["Current Space ID"]);
                if (!id) {
                    if (const Value::Array* spaces = display["Spaces"].asArray();
                        spaces && display["Spaces"].asDictionaryArray()) {
                        for (const Value& space : *spaces) {
                            if (space["Current Space"].asBool() == true ||
                                space["isCurrent"].asBool() == true) {
                                id = extractSpaceID(space);
                                break;
                            }
                        }
                    }
                }
                if (id) ids.push_back(*id);
            }
        }
    }
    // When no display yields an id, the server's single active Space stands for them all.
    if (ids.empty()) return {platform_.windowServer.getActiveSpace(connectionID)};
    // Repeats are dropped in first-seen order, e.g. 5, 9, 5 gives 5, 9.
    std::vector<uint64_t> unique;
    for (uint64_t id : ids) {
        if (std::find(unique.begin(), unique.end(), id) == unique.end()) unique.push_back(id);
    }
    return unique;
}

// Unlike getActiveSpaceIDs, there is no further fallback: a dictionary that yields no id gives
// none without Current Space ID being tried.
std::optional<uint64_t> SpaceWindows::currentSpaceOfEntry(const Value::Dictionary& display) {
    const Value& current = valueFor(display, "Current Space");
    if (current.asDictionary()) return extractSpaceID(current);
    return spaceID(valueFor(display, "Current Space ID"));
}

std::optional<SpaceWindows::DisplayActiveSpace> SpaceWindows::activeSpace(const Screen& screen,
                                                                          uint32_t connectionID) const {
    const auto kept = managedDisplaySpaces(connectionID);
    const std::optional<Value>& answer = kept->answer;
    if (!answer) return std::nullopt;
    auto displays = answer->asDictionaryArray();
    if (!displays || displays->empty()) return std::nullopt;
    auto result = [](std::optional<uint64_t> id) -> std::optional<DisplayActiveSpace> {
        if (!id) return std::nullopt;
        return DisplayActiveSpace{*id};
    };
    // One set of Spaces for all displays: its current Space is every screen's.
    if (displays->size() == 1) return result(currentSpaceOfEntry(*displays->front()));
    // Each display entry is matched to a screen by its identifier. The first entry that matches
    // `screen` and yields a current Space wins; a screen matched by no entry gives none.
    auto screens = platform_.displays.screens();
    for (size_t d = 0; d < displays->size(); ++d) {
        const Value::Dictionary& display = *(*displays)[d];
        std::string identifier =
            displayIdentifier(valueFor(display, "Display Identifier"), static_cast<int64_t>(d));
        auto matched = this->screen(identifier, screens);
        if (matched && *matched == screen) {
            if (auto r = result(currentSpaceOfEntry(display))) return r;
        }
    }
    return std::nullopt;
}

std::set<uint64_t> SpaceWindows::spaceIDs(uint32_t windowID, uint32_t connectionID) const {
    auto answer =
        platform_.windowServer.copySpacesForWindows(connectionID, 7, numberArray(std::vector{windowID}));
    // Empty when the answer is missing or is not a list of numbers.
    std::set<uint64_t> out;
    if (!answer) return out;
    auto numbers = answer->asNumberArray();
    if (!numbers) return out;
    for (const NumberObject& n : *numbers) out.insert(n.uint64Value());
    return out;
}

std::optional<std::vector<uint32_t>> SpaceWindows::windowsOnSpace(uint64_t spaceID, uint32_t connectionID,
                                                                  StrayListingEntry stray) const {
    // Options 2 lists every owner's windows; the clear tag 0x4000000000 leaves out those marked as
    // belonging to no Space.
    constexpr uint32_t kListingOptions = 2;
    uint64_t setTags = 0;
    uint64_t clearTags = 0x4000000000ull;
    auto listed = platform_.windowServer.copyWindowsWithOptionsAndTags(
        connectionID, 0, Value::array({Value::number(NumberObject::ofUnsigned(spaceID))}), kListingOptions,
        &setTags, &clearTags);
    const Value::Array* entries = listed ? listed->asArray() : nullptr;
    if (!entries) return std::nullopt;
    std::vector<uint32_t> ids;
    ids.reserve(entries->size());
    for (const Value& entry : *entries) {
        // Under failListing a non-number entry voids the whole listing; otherwise it is skipped.
        if (auto n = entry.asNumberObject())
            ids.push_back(n->uint32Value());
        else if (stray == StrayListingEntry::failListing)
            return std::nullopt;
    }
    return ids;
}

std::map<uint32_t, uint32_t> SpaceWindows::parentWindowIDs(const std::vector<uint32_t>& windowIDs,
                                                           uint32_t connectionID) const {
    std::map<uint32_t, uint32_t> parents;
    // The map is empty unless filtering is on, there are ids, and every query entry point exists.
    if (!filtersChildWindows_ || windowIDs.empty() || !hasWindowQueryFunctions_) return parents;
    WindowServer& ws = platform_.windowServer;
    auto query =
        ws.windowQueryWindows(connectionID, numberArray(windowIDs), static_cast<uint32_t>(windowIDs.size()));
    if (!query) return parents;
    auto iterator = ws.windowQueryResultCopyWindows(*query);
    if (!iterator) return parents;
    while (ws.windowIteratorAdvance(*iterator)) {
        uint32_t parent = ws.windowIteratorGetParentID(*iterator);
        // Windows without a parent (parent 0) are left out of the map.
        if (parent == 0) continue;
        parents[ws.windowIteratorGetWindowID(*iterator)] = parent;
    }
    return parents;
}

void SpaceWindows::moveWindowExclusively(uint32_t windowID, uint64_t spaceID) const {
    WindowServer& ws = platform_.windowServer;
    uint32_t connection = ws.mainConnectionID();
    Value windows = numberArray(std::vector{windowID});
    // The result of the add is not checked; the read of the window's Spaces that follows decides
    // what happens next.
    ws.addWindowsToSpaces(connection, windows, numberArray(std::vector{spaceID}));
    auto answer = ws.copySpacesForWindows(connection, 7, windows);
    if (!answer) return;
    auto numbers = answer->asNumberArray();
    if (!numbers) return;
    bool onTarget = false;
    std::vector<uint64_t> others;
    for (const NumberObject& n : *numbers) {
        uint64_t id = n.uint64Value();
        if (id == spaceID) {
            onTarget = true;
        } else if (std::find(others.begin(), others.end(), id) == others.end()) {
            others.push_back(id);
        }
    }
    // Only take the window off its other Spaces once it is known to be on the target; otherwise a
    // failed add would leave it on no Space at all.
    if (!onTarget || others.empty()) return;
    ws.removeWindowsFromSpaces(connection, windows, numberArray(others));
}

void SpaceWindows::setBottomEdgeReservation(uint64_t spaceID, double height) const {
    WindowServer& ws = platform_.windowServer;
    // Among the four insets, only `height` is passed as non-zero, through the main connection.
    ws.spaceSetEdgeReservation(ws.mainConnectionID(), spaceID, 2, 0.0, 0.0, 0.0, height);
}

std::optional<uint32_t> SpaceWindows::displayID(const Screen& screen) {
    // The display number comes from the screen's device description; a missing or non-number value
    // gives none.
    auto n = screen.deviceDescription["NSScreenNumber"].asNumberObject();
    if (!n) return std::nullopt;
    return n->uint32Value();
}

std::optional<Screen> SpaceWindows::screen(std::string_view matchingDisplayIdentifier,
                                           const std::vector<Screen>& screens) const {
    auto index = screenIndex(matchingDisplayIdentifier, screens);
    if (!index) return std::nullopt;
    return screens[*index];
}

std::optional<size_t> SpaceWindows::screenIndex(std::string_view matchingDisplayIdentifier,
                                                const std::vector<Screen>& screens) const {
    // Resolution order: an empty identifier gives none; MAIN or PRIMARY maps to the main display;
    // a decimal text is read as a display number; otherwise each screen's normalised display UUID
    // is compared. A number that matches no screen gives none, and no UUIDs are tried.
    std::string id = normalizedDisplayIdentifier(matchingDisplayIdentifier);
    if (id.empty()) return std::nullopt;
    auto firstWithDisplay = [&](uint32_t display) -> std::optional<size_t> {
        for (size_t i = 0; i < screens.size(); ++i) {
            if (displayID(screens[i]) == display) return i;
        }
        return std::nullopt;
    };
    if (id == "MAIN" || id == "PRIMARY") return firstWithDisplay(platform_.displays.mainDisplayID());
    if (auto number = parseDisplayID(id)) return firstWithDisplay(*number);
    for (size_t i = 0; i < screens.size(); ++i) {
        auto display = displayID(screens[i]);
        if (!display) continue;
        auto uuid = platform_.displays.displayUUIDString(*display);
        if (uuid && normalizedDisplayIdentifier(*uuid) == id) return i;
    }
    return std::nullopt;
}

std::optional<size_t> SpaceWindows::screenIndex(const SpaceInfo& space,
                                                const std::vector<Screen>& screens) const {
    if (auto i = screenIndex(space.displayIdentifier, screens)) return i;
    // Falls back to the Space's display position when it lies within the screen list, e.g. index 1
    // with two screens gives the second screen.
    if (space.displayIndex >= 0 && static_cast<size_t>(space.displayIndex) < screens.size()) {
        return static_cast<size_t>(space.displayIndex);
    }
    return std::nullopt;
}

std::optional<int> SpaceWindows::displayNumber(std::string_view forIdentifier) const {
    std::vector<uint32_t> displays;
    // Display numbers are 1-based positions with the main display rotated to the front. e.g. the
    // active list 5, 3, 8 with main display 3 becomes 3, 5, 8, so 3 is number 1 and 8 is number 3.
    // A failed list call gives none.
    if (platform_.displays.getActiveDisplayList(32, displays) != 0) return std::nullopt;
    uint32_t main = platform_.displays.mainDisplayID();
    if (auto it = std::find(displays.begin(), displays.end(), main); it != displays.end()) {
        std::rotate(displays.begin(), it, it + 1);
    }
    std::string id = normalizedDisplayIdentifier(forIdentifier);
    for (size_t p = 0; p < displays.size(); ++p) {
        // The normalised identifier is compared with the decimal display id first, then with the
        // normalised UUID.
        if (id == std::to_string(displays[p])) return static_cast<int>(p + 1);
        auto uuid = platform_.displays.displayUUIDString(displays[p]);
        if (uuid && normalizedDisplayIdentifier(*uuid) == id) return static_cast<int>(p + 1);
    }
    return std::nullopt;
}

double SpaceWindows::primaryScreenMaxY(const std::vector<Screen>& screens) const {
    // With no screens, 0 is returned before the main display is asked for.
    if (screens.empty()) return 0.0;
    return qv::primaryScreenMaxY(screens, platform_.displays.mainDisplayID());
}

}  // namespace qv
