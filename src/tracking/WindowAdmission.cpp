/*
 * Judges one window-list entry by its owner's Accessibility metadata. cgWindowAXAdmission returns
 * the case and diagnostic text. The other functions share the role, modal and subrole tests,
 * applied strictly, for the shown state alone, or leniently.
 */
#include "tracking/WindowAdmission.h"

namespace qv {

CGWindowAXAdmission cgWindowAXAdmission(uint32_t windowID, const AXWindowMetadataMap& metadataByID,
                                        bool hasAXWindowList) {
    if (!hasAXWindowList) return CGWindowAXAdmission::admitted();
    auto it = metadataByID.find(windowID);
    if (it == metadataByID.end()) return CGWindowAXAdmission::missing();
    if (it->second.unanswered) return CGWindowAXAdmission::unanswered();
    if (isDockEligibleAXWindow(it->second)) return CGWindowAXAdmission::admitted();
    return CGWindowAXAdmission::rejected(axIneligibilityReason(it->second));
}

bool isDockEligibleAXWindow(const AXWindowMetadata& m) {
    if (m.role != "AXWindow") return false;
    if (m.isModal == true) return false;
    // A minimised window passes whatever its subrole; only its role and modal flag count.
    if (m.isMinimized == true) return true;
    if (!m.subrole) return true;
    return *m.subrole == "AXStandardWindow";
}

bool isDockEligibleOnlyMinimized(const AXWindowMetadata& m) {
    if (m.isMinimized != true) return false;
    AXWindowMetadata shown = m;
    shown.isMinimized = false;
    // A minimised window with subrole "AXDialog" passes only through the minimised rule, so its
    // copy marked shown fails on the subrole and the result is true; a minimised standard window
    // passes both ways and gives false.
    return isDockEligibleAXWindow(m) && !isDockEligibleAXWindow(shown);
}

std::string axIneligibilityReason(const AXWindowMetadata& m) {
    if (m.role != "AXWindow") return "ax-role-not-window role=" + m.role.value_or("nil");
    if (m.isModal == true) return "ax-modal-window";
    return "ax-subrole-not-standard subrole=" + m.subrole.value_or("nil");
}

bool isClearlyIneligibleAXWindow(const AXWindowMetadata& m) {
    // Unlike isDockEligibleAXWindow, an absent role is no refusal: only a known wrong role, a
    // modal flag, or a known non-standard subrole on a shown window rejects.
    if (m.role && *m.role != "AXWindow") return true;
    if (m.isModal == true) return true;
    if (m.isMinimized == true) return false;
    if (!m.subrole) return false;
    return *m.subrole != "AXStandardWindow";
}

}  // namespace qv
