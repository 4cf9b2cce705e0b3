/*
 * Implements our application object on the simulated desktop. Each call first checks that it is on
 * the main thread and then records itself. The activation policy lives in our own app's entry in
 * the world and is guarded by the world lock. run and terminate only change local flags, and
 * terminate also asks the desktop to end our application.
 */
#include "sim/SimAppKit.h"

#include "sim/SimDesktop.h"
#include "sim/SimWindowing.h"

namespace qv {

void SimAppKit::setActivationPolicy(ActivationPolicy policy) {
    requireMainThread(sim_, "NSApp.setActivationPolicy");
    sim_.record("NSApp.setActivationPolicy", Value::number(static_cast<int64_t>(policy)));
    std::lock_guard lock(sim_.worldMutex());
    if (SimApp* self = sim_.app(sim_.ownPID())) self->policy = policy;
}

ActivationPolicy SimAppKit::activationPolicy() {
    requireMainThread(sim_, "NSApp.activationPolicy");
    std::lock_guard lock(sim_.worldMutex());
    const SimApp* self = sim_.app(sim_.ownPID());
    return self ? self->policy : ActivationPolicy::regular;
}

void SimAppKit::run() {
    requireMainThread(sim_, "NSApp.run");
    sim_.record("NSApp.run");
    // Once terminated, run leaves running_ false until relaunch clears the flags.
    if (!terminated_) running_ = true;
}

void SimAppKit::terminate() {
    requireMainThread(sim_, "NSApp.terminate");
    sim_.record("NSApp.terminate");
    // A repeated terminate is still recorded but does not end our application a second time.
    if (terminated_) return;
    sim_.terminateOurApplication();
    terminated_ = true;
    running_ = false;
}

bool SimAppKit::sendAction(const std::string& action, NativeWindow*) {
    requireMainThread(sim_, "NSApp.sendAction");
    sim_.record("NSApp.sendAction", Value::string(action));
    auto key = sim_.windowing().keyWindow();
    // Only the key window is tried. With no key window the action counts as not handled.
    return key && key->tryToPerform(action, *this);
}

std::vector<std::shared_ptr<NativeWindow>> SimAppKit::windows() {
    requireMainThread(sim_, "NSApp.windows");
    return sim_.windowing().panels();
}

}  // namespace qv
