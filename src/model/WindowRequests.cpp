#include "model/WindowRequests.h"

namespace qv {

namespace {

constexpr uint32_t kActivationOptions = activation::kActivateIgnoringOtherApps;

bool succeeded(AXError error) {
    return error == kAXErrorSuccess;
}

}  // namespace

void applyAXFocusAndRaise(Accessibility& ax, const AXElement& window, bool isMinimized,
                          ActivationSteps& steps) {
    if (isMinimized)
        steps.change([&] { return ax.setAttributeValue(window, "AXMinimized", Value::boolean(false)); });
    steps.change([&] { return ax.setAttributeValue(window, "AXMain", Value::boolean(true)); });
    steps.change([&] { return ax.setAttributeValue(window, "AXFocused", Value::boolean(true)); });
    steps.change([&] { return ax.performAction(window, "AXRaise"); });
}

bool focusAndRaiseAXWindow(Accessibility& ax, const AXGetWindowFunction& axGetWindow,
                           const AXElement& appElement, uint32_t windowID, bool isMinimized,
                           ActivationSteps& steps, const std::optional<AXElement>& known) {
    if (steps.replaced()) return false;
    // A list that could not be read tells nothing: the window is looked for again later.
    const auto windows = copyAXWindows(ax, appElement);
    if (!windows) return false;
    std::optional<AXElement> element = findAXWindowIn(ax, axGetWindow, *windows, windowID);
    if (!element && known) {
        // Out of the list, on a desktop not shown, or closed. A user's request waits the
        // application's usual time, not the store's short one.
        (void)ax.setMessagingTimeout(*known, 0);
        if (resolveAXWindowID(ax, axGetWindow, *known) == windowID) element = known;
    }
    if (element) applyAXFocusAndRaise(ax, *element, isMinimized, steps);
    return element.has_value();
}

ActivationAnswer requestActivation(const ActivationRequest& request, Accessibility& ax,
                                   const AXGetWindowFunction& axGetWindow, Workspace& workspace) {
    const AXElement appElement = ax.createApplication(request.pid);
    ActivationSteps steps(request.replaced);
    if (request.focusBeforeActivation && !steps.replaced()) {
        if (auto element = findAXWindow(ax, axGetWindow, appElement, request.windowID)) {
            steps.change([&] {
                return ax.setAttributeValue(appElement, "AXFocusedWindow", Value::element(*element));
            });
            steps.change(
                [&] { return ax.setAttributeValue(appElement, "AXMainWindow", Value::element(*element)); });
            applyAXFocusAndRaise(ax, *element, request.isMinimized, steps);
        }
    }
    if (request.running && !steps.replaced()) {
        // Cooperative: we handed activation on; refused, the application is asked directly.
        if (!workspace.activateApplicationFrom(request.pid, request.ourPID, kActivationOptions)) {
            // Already in front, it needs no hand-over: ours coming forward would only take the front
            // from it until it got to the direct request. Its window is all that is left to do.
            const auto front = workspace.frontmostApplication();
            const bool inFront = front && front->processIdentifier == request.pid;
            if (!request.wasActive && !inFront) return ActivationAnswer{true, false, steps.overtaken()};
            if (!inFront && !steps.replaced())
                (void)workspace.activateApplication(request.pid, kActivationOptions);
        }
    }
    const bool found = focusAndRaiseAXWindow(ax, axGetWindow, appElement, request.windowID,
                                             request.isMinimized, steps, request.known);
    return ActivationAnswer{false, found, steps.overtaken(), found && steps.noneTook()};
}

ActivationAnswer finishActivation(const ActivationRequest& request, Accessibility& ax,
                                  const AXGetWindowFunction& axGetWindow, Workspace& workspace) {
    ActivationSteps steps(request.replaced);
    if (steps.replaced()) return {};
    (void)workspace.activateApplication(request.pid, kActivationOptions);
    const bool found = focusAndRaiseAXWindow(ax, axGetWindow, ax.createApplication(request.pid),
                                             request.windowID, request.isMinimized, steps, request.known);
    return ActivationAnswer{false, found, steps.overtaken(), found && steps.noneTook()};
}

AXOnlyFocusAnswer focusWindowWithAXOnly(Accessibility& ax, const AXGetWindowFunction& axGetWindow,
                                        int32_t pid, uint32_t windowID, bool isMinimized,
                                        const CancellationTokenPtr& replaced) {
    ActivationSteps steps(replaced);
    if (steps.replaced()) return {};
    const AXElement appElement = ax.createApplication(pid);
    const auto element = findAXWindow(ax, axGetWindow, appElement, windowID);
    if (!element) return {};
    // Each request that counts is made only while the focus is still wanted; one left out fails.
    bool ok = true;
    bool anyTook = false;
    auto request = [&](auto&& make) {
        const auto error = steps.change(make);
        ok &= error && succeeded(*error);
        anyTook |= error && succeeded(*error);
    };
    steps.change([&] { return ax.setAttributeValue(appElement, "AXFrontmost", Value::boolean(true)); });
    request([&] { return ax.setAttributeValue(appElement, "AXFocusedWindow", Value::element(*element)); });
    request([&] { return ax.setAttributeValue(appElement, "AXMainWindow", Value::element(*element)); });
    if (isMinimized)
        request([&] { return ax.setAttributeValue(*element, "AXMinimized", Value::boolean(false)); });
    request([&] { return ax.setAttributeValue(*element, "AXMain", Value::boolean(true)); });
    request([&] { return ax.setAttributeValue(*element, "AXFocused", Value::boolean(true)); });
    request([&] { return ax.performAction(*element, "AXRaise"); });
    return AXOnlyFocusAnswer{true, ok, steps.overtaken(), !anyTook && !steps.replaced()};
}

namespace {

// The window's element: the one known, while the application still knows it, else found in its list.
// A known element needs no answer first, so a request reaches an application that does not answer.
std::optional<AXElement> windowElement(Accessibility& ax, const AXGetWindowFunction& axGetWindow, int32_t pid,
                                       uint32_t windowID, const std::optional<AXElement>& known) {
    if (known) {
        // The reference may carry the short time-out of the store's reads; a user's request waits the
        // application's usual time.
        (void)ax.setMessagingTimeout(*known, 0);
        return known;
    }
    return findAXWindow(ax, axGetWindow, ax.createApplication(pid), windowID);
}

}  // namespace

bool minimizeAXWindow(Accessibility& ax, const AXGetWindowFunction& axGetWindow, int32_t pid,
                      uint32_t windowID, const std::optional<AXElement>& known) {
    auto element = windowElement(ax, axGetWindow, pid, windowID, known);
    if (!element) return false;
    AXError err = ax.setAttributeValue(*element, "AXMinimized", Value::boolean(true));
    if (known && err == kAXErrorInvalidUIElement)
        return minimizeAXWindow(ax, axGetWindow, pid, windowID, std::nullopt);
    return succeeded(err);
}

void closeAXWindow(Accessibility& ax, const AXGetWindowFunction& axGetWindow, int32_t pid, uint32_t windowID,
                   const std::optional<AXElement>& known) {
    // The application lists only the windows of the desktops shown: one carried away, or on a
    // desktop still coming forward, is reached through the element the store knows.
    const auto element = windowElement(ax, axGetWindow, pid, windowID, known);
    if (!element) return;
    Value button;
    const AXError err = ax.copyAttributeValue(*element, "AXCloseButton", button);
    if (known && err == kAXErrorInvalidUIElement)
        return closeAXWindow(ax, axGetWindow, pid, windowID, std::nullopt);
    if (err != kAXErrorSuccess) return;
    if (auto closeButton = button.asElement()) (void)ax.performAction(*closeButton, "AXPress");
}

}  // namespace qv
