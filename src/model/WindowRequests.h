#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

#include "dispatch/CancellationToken.h"
#include "platform/Accessibility.h"
#include "platform/Workspace.h"
#include "tracking/AXWindowID.h"

namespace qv {

// What the bar's actions ask of another application's windows. Each function makes exactly the
// requests of one step, in order, and waits for their answers: it runs on the application's worker,
// never on the main thread, and touches nothing but the services it is given. What depends on the
// answers is applied on the main thread. An activation the user replaced by a later one makes no
// further request: `replaced` is looked at before each (a request already made runs to its end),
// and after each, so that a change still under way when the user chose again is told.

// The changes one activation asks for, made while no later activation has replaced it. A change
// under way when the replacement came may land after the later choice, over it: the activation
// was overtaken, and the main thread looks whether that effect stands.
class ActivationSteps {
  public:
    explicit ActivationSteps(CancellationTokenPtr replaced) : replaced_(std::move(replaced)) {}
    bool replaced() const { return isCancelled(replaced_); }
    bool overtaken() const { return overtaken_; }
    // Changes were asked for and the application carried out none of them (it refused, or did not
    // answer in time): nothing of this activation is known to have happened.
    bool noneTook() const { return asked_ > 0 && took_ == 0; }
    // Makes the request unless replaced: its answer, none when it was not made.
    template <class Request>
    std::optional<std::invoke_result_t<Request&>> change(Request&& request) {
        if (replaced()) return std::nullopt;
        auto answer = request();
        if (replaced()) overtaken_ = true;
        ++asked_;
        if constexpr (std::is_same_v<decltype(answer), AXError>) {
            if (answer == kAXErrorSuccess) ++took_;
        } else {
            ++took_;
        }
        return answer;
    }

  private:
    CancellationTokenPtr replaced_;
    bool overtaken_ = false;
    int asked_ = 0;
    int took_ = 0;
};

// What one activation asks, as values a worker can carry.
struct ActivationRequest {
    int32_t pid = 0;
    uint32_t windowID = 0;
    bool isMinimized = false;
    bool focusBeforeActivation = false;
    bool running = false;    // the process still runs: it is asked to come forward
    bool wasActive = false;  // our application was the active one when the user acted
    int32_t ourPID = 0;
    CancellationTokenPtr replaced;  // raised once a later activation takes over
    // The window's element as the store last saw it: the application lists only the windows of
    // desktops shown, and a window carried away unannounced is still reached through it.
    std::optional<AXElement> known;
    // The store did not know the window when the user chose it (the switcher saw it first).
    bool untracked = false;
};

// What the worker made of it.
struct ActivationAnswer {
    // The cooperative request was refused while our application was not active: ours must come
    // forward first (on the main thread) before the application is asked directly.
    bool needsOurActivation = false;
    // The window element was found, and made main, focused and raised.
    bool found = false;
    // A change was under way when a later activation replaced this one.
    bool overtaken = false;
    // The window was found but took none of the changes: the system's focus stands.
    bool refused = false;
};

// The window's element gets un-minimised when asked, made main and focused, and raised; the
// answers are not looked at.
void applyAXFocusAndRaise(Accessibility& ax, const AXElement& window, bool isMinimized,
                          ActivationSteps& steps);
// Finds the window (in the application's list, else, when the list was read without it, its
// `known` element) and, when found, applies the focus and raise to it.
bool focusAndRaiseAXWindow(Accessibility& ax, const AXGetWindowFunction& axGetWindow,
                           const AXElement& appElement, uint32_t windowID, bool isMinimized,
                           ActivationSteps& steps, const std::optional<AXElement>& known = std::nullopt);

// The early focus when asked, the cooperative activation, then the window's focus and raise. Our
// application has yielded activation to the process already, on the main thread, where AppKit is
// called. Stops after the refused cooperative request when our application must come forward first.
ActivationAnswer requestActivation(const ActivationRequest& request, Accessibility& ax,
                                   const AXGetWindowFunction& axGetWindow, Workspace& workspace);
// The rest, once our application came forward: the direct request, then the window.
ActivationAnswer finishActivation(const ActivationRequest& request, Accessibility& ax,
                                  const AXGetWindowFunction& axGetWindow, Workspace& workspace);

// Focus by Accessibility alone, without activating the application.
struct AXOnlyFocusAnswer {
    bool found = false;
    // Every request that counts succeeded (the frontmost request does not count).
    bool succeeded = false;
    bool overtaken = false;  // as an activation's
    // Found, and none of the requests that count took: the system's focus stands.
    bool refused = false;
};
AXOnlyFocusAnswer focusWindowWithAXOnly(Accessibility& ax, const AXGetWindowFunction& axGetWindow,
                                        int32_t pid, uint32_t windowID, bool isMinimized,
                                        const CancellationTokenPtr& replaced);

// Whether the window was found and took the request. `known`: the window's element when the store
// knows it; the request then goes to it without asking for the window list first.
bool minimizeAXWindow(Accessibility& ax, const AXGetWindowFunction& axGetWindow, int32_t pid,
                      uint32_t windowID, const std::optional<AXElement>& known = std::nullopt);
// Presses the window's close button when it has one. `known` as for a minimise.
void closeAXWindow(Accessibility& ax, const AXGetWindowFunction& axGetWindow, int32_t pid, uint32_t windowID,
                   const std::optional<AXElement>& known = std::nullopt);

}  // namespace qv
