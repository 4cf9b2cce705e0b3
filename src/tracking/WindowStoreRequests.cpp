/*
 * Reads Accessibility attributes of one application's windows for the window store. Every counted
 * read goes through readAttribute, which sets the store's time-out on the element, copies the
 * attribute and, when `heard` is set, counts the read as answered or unanswered. readAnswered and
 * the typed string and bool readers build on it and tell a read that got no answer apart from one
 * that found no value. The window list is read in two steps: readWindowElements fetches the
 * application's "AXWindows", then readWindowEntries resolves and describes each element in turn.
 */
#include "tracking/WindowStoreRequests.h"

#include "tracking/AXWindowReads.h"

namespace qv {

namespace {

// A request that got no answer says nothing about the attribute, unlike one that finds no value.
bool isUnanswered(AXError err) {
    // Only these three errors count as no answer; any other result, success included, counts as
    // answered.
    return err == kAXErrorCannotComplete || err == kAXErrorNotImplemented || err == kAXErrorFailure;
}

}  // namespace

AXError WindowStoreRequests::readAttribute(const AXElement& element, const std::string& attribute,
                                           Value& value) const {
    // The time-out is set again before each read, so every read is bounded by the current
    // `timeout`, not by whatever the element last held.
    ax.setMessagingTimeout(element, timeout);
    const AXError err = ax.copyAttributeValue(element, attribute, value);
    // Exactly one of the two counters goes up per read, so for a request their sum is the number
    // of reads it made.
    if (heard) ++(isUnanswered(err) ? heard->unanswered : heard->answered);
    return err;
}

bool WindowStoreRequests::readAnswered(const AXElement& element, const std::string& attribute, Value& value,
                                       bool* unanswered) const {
    const AXError err = readAttribute(element, attribute, value);
    // The flag is only ever set, never cleared, so when several reads share one flag it ends true
    // if any one of them went unanswered.
    if (unanswered && isUnanswered(err)) *unanswered = true;
    return err == kAXErrorSuccess;
}

AXWindowList WindowStoreRequests::readWindowList(int32_t pid) const {
    const AXWindowElements list = readWindowElements(pid);
    size_t next = 0;
    // The stop test never holds, so every element is read and `next` ends at the list's size;
    // `hasList` is copied in afterwards because readWindowEntries leaves it false.
    AXWindowList out = readWindowEntries(list.elements, next, [] { return false; });
    out.hasList = list.hasList;
    return out;
}

AXWindowElements WindowStoreRequests::readWindowElements(int32_t pid) const {
    AXWindowElements out;
    Value list;
    // A failed read or a value that is not an element array leaves `hasList` false, whereas an
    // empty array sets it true with no elements.
    if (readAttribute(ax.createApplication(pid), kAXWindowsAttribute, list) != kAXErrorSuccess) return out;
    auto elements = list.asElementArray();
    if (!elements) return out;
    out.hasList = true;
    out.elements = std::move(*elements);
    return out;
}

std::optional<std::pair<uint32_t, AXWindowMetadata>> WindowStoreRequests::readWindowEntry(
    const AXElement& element) const {
    auto id = resolveWindowID(element);
    // An element with no resolvable id is dropped before any of its attributes are read.
    if (!id) return std::nullopt;
    AXWindowMetadata m;
    bool unanswered = false;
    // The title is read without the flag, so a title that times out does not mark the entry
    // unanswered; the other four reads do.
    m.title = readStringAttribute(element, "AXTitle");
    m.role = readStringAttribute(element, "AXRole", &unanswered);
    m.subrole = readStringAttribute(element, "AXSubrole", &unanswered);
    m.isModal = readBoolAttribute(element, "AXModal", &unanswered);
    m.isMinimized = readBoolAttribute(element, "AXMinimized", &unanswered);
    m.unanswered = unanswered;
    return std::pair{*id, std::move(m)};
}

AXWindowList WindowStoreRequests::readWindowEntries(const std::vector<AXElement>& elements, size_t& next,
                                                    const std::function<bool()>& stop) const {
    AXWindowList out;
    while (next < elements.size()) {
        // `next` advances before the element is read, so after a stop it already points at the
        // first element not yet read.
        const AXElement& element = elements[next++];
        if (auto entry = readWindowEntry(element)) {
            // Two elements that resolve to the same id leave only the later one's metadata and
            // element.
            out.metadataByID[entry->first] = std::move(entry->second);
            out.elementsByID[entry->first] = element;
        }
        if (stop()) break;
    }
    return out;
}

std::pair<AXWindowMetadataMap, bool> WindowStoreRequests::copyAXWindowMetadataByID(int32_t pid) const {
    AXWindowList list = readWindowList(pid);
    return {std::move(list.metadataByID), list.hasList};
}

std::optional<uint32_t> WindowStoreRequests::resolveWindowID(const AXElement& element) const {
    return resolveAXWindowID(ax, axGetWindow, element);
}

std::optional<uint32_t> WindowStoreRequests::readFocusedWindowID(const AXElement& element) const {
    Value focused;
    if (readAttribute(element, "AXFocusedWindow", focused) != kAXErrorSuccess) return std::nullopt;
    auto window = focused.asElement();
    return window ? resolveWindowID(*window) : std::nullopt;
}

AXWindowMetadata WindowStoreRequests::readCreatedWindow(const AXElement& element) const {
    // None of these reads report being unanswered; a failed read simply leaves its field empty.
    AXWindowMetadata m;
    m.title = readTitle(element);
    m.role = readStringAttribute(element, "AXRole");
    m.subrole = readStringAttribute(element, "AXSubrole");
    m.isModal = readBoolAttribute(element, "AXModal");
    m.isMinimized = readBoolAttribute(element, "AXMinimized");
    return m;
}

CreatedWindowRest WindowStoreRequests::readCreatedWindowRest(const AXElement& element,
                                                             const std::optional<std::string>& title) const {
    CreatedWindowRest rest;
    // A title already given is reused as it is; only a missing one costs another read.
    rest.title = title ? title : readTitle(element);
    rest.frame = readFrame(element);
    return rest;
}

std::optional<std::string> WindowStoreRequests::readTitle(const AXElement& element) const {
    return readStringAttribute(element, "AXTitle");
}

std::map<uint32_t, std::optional<std::string>> WindowStoreRequests::readTitles(
    const std::map<uint32_t, AXElement>& elements) const {
    std::map<uint32_t, std::optional<std::string>> titles;
    // Each title is a separate read with its own time-out, and a window whose title could not be
    // read still gets an empty entry.
    for (const auto& [id, element] : elements) titles[id] = readTitle(element);
    return titles;
}

std::map<uint32_t, ObservedWindowFacts> WindowStoreRequests::readObservedFacts(
    const std::map<uint32_t, AXElement>& elements) const {
    std::map<uint32_t, ObservedWindowFacts> facts;
    for (const auto& [id, element] : elements)
        facts[id] = {readTitle(element), readBoolAttribute(element, "AXMinimized")};
    return facts;
}

std::optional<std::string> WindowStoreRequests::readStringAttribute(const AXElement& element,
                                                                    const std::string& attribute,
                                                                    bool* unanswered) const {
    Value value;
    if (!readAnswered(element, attribute, value, unanswered)) return std::nullopt;
    return axString(value);
}

std::optional<bool> WindowStoreRequests::readBoolAttribute(const AXElement& element,
                                                           const std::string& attribute,
                                                           bool* unanswered) const {
    Value value;
    if (!readAnswered(element, attribute, value, unanswered)) return std::nullopt;
    return axBool(value);
}

std::optional<Rect> WindowStoreRequests::readFrame(const AXElement& element) const {
    // The position's time-out holds for the size too; only the position read counts as heard.
    return readAXFrame([&](const std::string& attribute, Value& value) {
        return attribute == kAXPositionAttribute ? readAttribute(element, attribute, value)
                                                 : ax.copyAttributeValue(element, attribute, value);
    });
}

}  // namespace qv
