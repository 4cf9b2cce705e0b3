/*
 * Reads window-server window-list entries into typed fields and filters whole lists of them. A
 * CGWindowInfo holds one entry's dictionary and reads a key only when asked. windowInfoList and
 * windowInfoListOf check a whole answer and reject it outright when any element is not a
 * dictionary; the second also keeps only one owner's entries at one layer. sortedWindowIDs reduces
 * a list to its distinct ids. dockEligibleOwnerPIDs picks the processes whose windows may be
 * listed, from the running applications.
 */
#include "tracking/CGWindowInfo.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace qv {

namespace {

// The signedness of T picks the 32-bit reader, so the signed pid and layer never go through the
// unsigned conversion, and the window number never goes through the signed one. A value that is
// neither a number object nor the matching native kind gives none.
template <class T>
std::optional<T> integerOf(const Value& v) {
    if (auto n = v.asNumberObject()) {
        if constexpr (std::is_signed_v<T>) {
            return n->int32Value();
        } else {
            return n->uint32Value();
        }
    }
    if constexpr (std::is_signed_v<T>) {
        return v.asInt32();
    } else {
        return v.asUInt32();
    }
}

std::optional<std::string> stringOf(const Value& v) {
    if (const std::string* s = v.asString()) return *s;
    return std::nullopt;
}

}  // namespace

std::optional<uint32_t> CGWindowInfo::windowID() const {
    return integerOf<uint32_t>(dict[CGWindowKeys::windowNumber]);
}
std::optional<int32_t> CGWindowInfo::ownerPID() const {
    return integerOf<int32_t>(dict[CGWindowKeys::ownerPID]);
}
std::optional<int32_t> CGWindowInfo::layer() const {
    return integerOf<int32_t>(dict[CGWindowKeys::layer]);
}

std::optional<Rect> CGWindowInfo::bounds() const {
    return rectFromDictionary(dict[CGWindowKeys::bounds]);
}

std::optional<float> CGWindowInfo::alpha() const {
    const Value& v = dict[CGWindowKeys::alpha];
    if (auto n = v.asNumberObject()) return n->floatValue();
    return v.asFloat();
}

bool CGWindowInfo::isOnscreen() const {
    const Value& v = dict[CGWindowKeys::isOnscreen];
    if (auto n = v.asNumberObject()) return n->boolValue();
    // A missing or non-boolean value counts as off screen.
    return v.asBool().value_or(false);
}

std::optional<std::string> CGWindowInfo::ownerName() const {
    return stringOf(dict[CGWindowKeys::ownerName]);
}
std::optional<std::string> CGWindowInfo::windowName() const {
    return stringOf(dict[CGWindowKeys::windowName]);
}

std::optional<std::vector<CGWindowInfo>> windowInfoList(const std::optional<Value>& answer) {
    if (!answer) return std::nullopt;
    const Value::Array* a = answer->asArray();
    if (!a) return std::nullopt;
    std::vector<CGWindowInfo> out;
    out.reserve(a->size());
    for (const Value& entry : *a) {
        // One bad element voids the whole answer, not just that entry. An empty array still gives
        // an empty list, which is distinct from none.
        if (!entry.asDictionary()) return std::nullopt;
        out.push_back(CGWindowInfo{entry});
    }
    return out;
}

std::optional<std::vector<CGWindowInfo>> windowInfoListOf(const std::optional<Value>& answer, int32_t ownerPID,
                                                          int32_t layer) {
    if (!answer) return std::nullopt;
    const Value::Array* a = answer->asArray();
    if (!a) return std::nullopt;
    // Read in place: of thousands of entries, most are other owners' and are not kept.
    std::vector<CGWindowInfo> out;
    for (const Value& entry : *a) {
        const Value::Dictionary* d = entry.asDictionary();
        if (!d) return std::nullopt;
        // An entry that lacks either key compares none against an int, so it is skipped, not
        // failed.
        if (integerOf<int32_t>(valueFor(*d, CGWindowKeys::ownerPID)) != ownerPID ||
            integerOf<int32_t>(valueFor(*d, CGWindowKeys::layer)) != layer)
            continue;
        out.push_back(CGWindowInfo{entry});
    }
    return out;
}

std::vector<uint32_t> sortedWindowIDs(const std::vector<CGWindowInfo>& list) {
    std::vector<uint32_t> ids;
    ids.reserve(list.size());
    for (const CGWindowInfo& info : list) {
        // Entries without a readable id are dropped, not counted.
        if (auto id = info.windowID()) ids.push_back(*id);
    }
    // Sorting first puts equal ids side by side so unique can drop the repeats; e.g. ids 7, 3, 7
    // become 3, 7.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

std::unordered_set<int32_t> dockEligibleOwnerPIDs(Workspace& workspace, double /*cacheTTL*/) {
    return dockEligibleOwnerPIDs(workspace.runningApplications());
}

std::unordered_set<int32_t> dockEligibleOwnerPIDs(const std::vector<RunningApplication>& running) {
    static constexpr std::array<std::string_view, 6> kExcluded = {
        "com.apple.dock",      "com.apple.WindowManager",        "com.apple.controlcenter",
        "com.apple.Spotlight", "com.apple.notificationcenterui", "com.apple.loginwindow",
    };
    std::unordered_set<int32_t> pids;
    for (const RunningApplication& app : running) {
        if (app.isTerminated) continue;
        // Any activation policy other than regular is left out.
        if (app.activationPolicy != ActivationPolicy::regular) continue;
        // An application without a bundle identifier is not checked against the exclusions, so it
        // is kept.
        if (app.bundleIdentifier &&
            std::find(kExcluded.begin(), kExcluded.end(), *app.bundleIdentifier) != kExcluded.end()) {
            continue;
        }
        pids.insert(app.processIdentifier);
    }
    return pids;
}

}  // namespace qv
