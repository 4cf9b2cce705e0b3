// What the bar model's actions do to the simulated applications: activation and its retries,
// focus by Accessibility, minimising, closing and launching. The requests run on the applications'
// workers and their answers come back on the main queue: each case lets the queues run first.
#include <gtest/gtest.h>

#include "model/BarViewModelFixture.h"
#include "support/BarViewModelProbe.h"
#include "support/WindowStoreProbe.h"

namespace qv {
namespace {

// Window 9999 is not in the store. The activation must leave focus, pending focus and preferences
// unchanged and reach nothing in the simulation.
TEST_F(BarModelTest, ActivatingAWindowTheStoreDoesNotHoldChangesNothing) {
    open(editor, "Doc", m1);
    start();
    auto focusBefore = *model->focusedWindowID;
    // Only calls logged after this mark are compared, so setup calls do not count.
    size_t mark = sim.callLog.size();
    model->activateWindow(9999);
    rt.runUntilIdle();
    EXPECT_FALSE(BarViewModelProbe::pendingFocusedWindowID(*model));
    EXPECT_EQ(*model->focusedWindowID, focusBefore);
    EXPECT_TRUE(BarViewModelProbe::preferredWindowIDByGroupKey(*model).empty());
    // No call at all reached the simulated system.
    EXPECT_EQ(sim.callLog.size(), mark);
}

TEST_F(BarModelTest, ActivationPrefersTheWindowInEveryGroupItBelongsTo) {
    uint32_t both = open(editor, "Both", m1);
    uint32_t nowhere = open(mail, "Nowhere", m1);
    uint32_t scratch = open(plain, "Scratch", m1);
    // Doc's window is on both Spaces, so it belongs to one editor group per Space.
    sim.setWindowSpaces(both, {m1, m2});
    start();
    // Ungrouped, so that the chips drawn at once with the new focus prune no group's preference.
    settings->setGroupWindowsByApp(false);
    // The activated window becomes the preferred one in each group it belongs to, one entry per
    // Space.
    model->activateWindow(both);
    EXPECT_EQ(
        BarViewModelProbe::preferredWindowIDByGroupKey(*model),
        (std::map<std::string, uint32_t>{{groupKey(m1, kEditor), both}, {groupKey(m2, kEditor), both}}));

    BarViewModelProbe::preferredWindowIDByGroupKey(*model).clear();
    // Clears the Space list in the store's own copy of the window, without telling the simulation.
    WindowStoreProbe::windows(*store).at(nowhere).spaceIDs.clear();
    model->activateWindow(nowhere);
    EXPECT_EQ(BarViewModelProbe::preferredWindowIDByGroupKey(*model),
              (std::map<std::string, uint32_t>{{groupKey(m1, kMail), nowhere}}))
        << "a window on no Space counts as on the active one";

    // With the active Space overridden and the model refreshed, a window on no Space gets no
    // preference.
    BarViewModelProbe::preferredWindowIDByGroupKey(*model).clear();
    sim.overrides.activeSpace = 0;
    model->refresh();
    model->activateWindow(nowhere);
    EXPECT_TRUE(BarViewModelProbe::preferredWindowIDByGroupKey(*model).empty());

    model->activateWindow(scratch);
    EXPECT_TRUE(BarViewModelProbe::preferredWindowIDByGroupKey(*model).contains(groupKey(m1, "Plain")));
}

TEST_F(BarModelTest, ActivationClearsTheAttentionOfApplicationsWithABundleIdentifier) {
    sim.app(editor)->wantsAttention = true;
    uint32_t doc = open(editor, "Doc", m1);
    uint32_t scratch = open(plain, "Scratch", m1);
    start();
    // Waiting out the badge service's first poll delay lets the chip pick up the attention flag.
    rt.advance(BadgeService::kFirstPollDelay);
    rt.runUntilIdle();
    ASSERT_TRUE(chip(m1, doc).wantsAttention);

    // Counts only the lsappinfo runs whose first argument is "setinfo".
    auto setinfoRuns = [&] {
        size_t n = 0;
        for (const SimCall& c : sim.callsNamed("/usr/bin/lsappinfo"))
            n += *(*c.args.asArray())[0].asString() == "setinfo";
        return n;
    };
    model->activateWindow(scratch);
    rt.runUntilIdle();
    // Activating the plain application's window runs no setinfo.
    EXPECT_EQ(setinfoRuns(), 0u);
    model->activateWindow(doc);
    rt.runUntilIdle();
    // The editor's activation clears the flag both in the simulated application and on its chip.
    EXPECT_GE(setinfoRuns(), 1u);
    EXPECT_FALSE(sim.app(editor)->wantsAttention);
    EXPECT_FALSE(chip(m1, doc).wantsAttention);
}

TEST_F(BarModelTest, TheWindowIsFoundByItsWindowNumberWhenThePrivateLookupFailsOrIsMissing) {
    uint32_t doc = open(editor, "Doc", m1);
    open(editor, "Other", m1);
    // Without this entry point, the model has no private lookup from the first start.
    sim.missingEntryPoints.insert("_AXUIElementGetWindow");
    start();
    EXPECT_FALSE(BarViewModelProbe::axGetWindow(*model));
    size_t mark = sim.callLog.size();
    model->activateWindow(doc);
    rt.runUntilIdle();
    auto done = actions(mark);
    ASSERT_FALSE(done.empty());
    // The window is still found and raised, and no retry is left behind.
    EXPECT_EQ(done.back(), "AXRaise " + w(doc));
    EXPECT_FALSE(BarViewModelProbe::activationRetry(*model));

    sim.missingEntryPoints.clear();
    // A second model over the same store and settings, created once the entry point is back, so it
    // has the lookup.
    auto withLookup = BarViewModel::create(sim.platform(), store, settings, badges);
    ASSERT_TRUE(BarViewModelProbe::axGetWindow(*withLookup));
    // Now the lookup exists but fails, and the same fallback must find the window.
    simAX.faults(editor).privateWindowLookupFails = true;
    mark = sim.callLog.size();
    withLookup->activateWindow(doc);
    rt.runUntilIdle();
    EXPECT_EQ(actions(mark).back(), "AXRaise " + w(doc));
    EXPECT_FALSE(BarViewModelProbe::activationRetry(*withLookup));
}

TEST_F(BarModelTest, AMinimisedWindowIsRestoredBeforeItIsMadeMainFocusedAndRaised) {
    // The window starts minimised, set through the callback that edits the simulated window's
    // state.
    uint32_t doc = open(editor, "Doc", m1, {100, 100, 800, 600}, [](auto& s) { s.minimized = true; });
    start();
    size_t mark = sim.callLog.size();
    model->activateWindow(doc);
    rt.runUntilIdle();
    auto done = actions(mark);
    auto restore = std::find(done.begin(), done.end(), "AXMinimized=false " + w(doc));
    auto main = std::find(done.begin(), done.end(), "AXMain=true " + w(doc));
    ASSERT_NE(restore, done.end());
    // Iterators into the same action list: the restore must come before the request that makes the
    // window main.
    EXPECT_LT(restore, main);
    EXPECT_FALSE(sim.window(doc)->minimized);
}

TEST_F(BarModelTest, AnEarlyFocusSetsTheApplicationsFocusedAndMainWindowBeforeActivating) {
    uint32_t doc = open(editor, "Doc", m1);
    start();
    size_t mark = sim.callLog.size();
    // The second argument asks for the early focus.
    model->activateWindow(doc, true);
    rt.runUntilIdle();
    auto done = actions(mark);
    // The yield plus the five Accessibility requests checked below.
    ASSERT_GE(done.size(), 6u);
    // Activation is handed on first, on the main thread; the worker's requests follow.
    EXPECT_EQ(done[0], "yield " + std::to_string(editor));
    EXPECT_EQ(std::vector(done.begin() + 1, done.begin() + 6),
              (std::vector<std::string>{"AXFocusedWindow=" + w(doc) + " " + app(editor),
                                        "AXMainWindow=" + w(doc) + " " + app(editor), "AXMain=true " + w(doc),
                                        "AXFocused=true " + w(doc), "AXRaise " + w(doc)}));
}

TEST_F(BarModelTest, CooperativeActivationFallsBackToADirectRequest) {
    uint32_t doc = open(editor, "Doc", m1);
    start();
    const std::string pid = std::to_string(editor);
    auto activation = [&](size_t mark) {
        std::vector<std::string> out;
        for (const std::string& a : actions(mark)) {
            // Keeps actions that do not start with "AX", that is the activation requests alone.
            if (a.rfind("AX", 0) != 0) out.push_back(a);
        }
        return out;
    };

    // Our application is active: it hands activation on.
    sim.windowing().activate(false);
    size_t mark = sim.callLog.size();
    model->activateWindow(doc);
    rt.runUntilIdle();
    // Handed on, the cooperative activation succeeds, and the own application ends up inactive.
    EXPECT_EQ(activation(mark), (std::vector<std::string>{"yield " + pid, "activateFrom " + pid}));
    EXPECT_EQ(sim.frontmostPID(), editor);
    EXPECT_FALSE(sim.windowing().isActive());

    // Active, but the request is refused: only the direct request follows.
    sim.activateApp(mail);
    sim.windowing().activate(false);
    // The simulated applications now refuse the cooperative request.
    simApps.refuseCooperativeActivation = true;
    mark = sim.callLog.size();
    model->activateWindow(doc);
    rt.runUntilIdle();
    // After the refused request, a direct activation follows and still brings the editor forward.
    EXPECT_EQ(activation(mark),
              (std::vector<std::string>{"yield " + pid, "activateFrom " + pid, "activate " + pid}));
    EXPECT_EQ(sim.frontmostPID(), editor);

    // Not active: the cooperative request fails and we activate ourselves first.
    simApps.refuseCooperativeActivation = false;
    // Mail is frontmost and the own application inactive, so the cooperative request cannot
    // succeed.
    sim.activateApp(mail);
    mark = sim.callLog.size();
    model->activateWindow(doc);
    rt.runUntilIdle();
    // The model activates itself before the direct request.
    EXPECT_EQ(activation(mark), (std::vector<std::string>{"yield " + pid, "activateFrom " + pid,
                                                          "NSApp.activate", "activate " + pid}));
    EXPECT_EQ(sim.frontmostPID(), editor);

    // The process has ended: nothing to activate.
    sim.terminateApp(editor);
    mark = sim.callLog.size();
    model->activateWindow(doc);
    rt.runUntilIdle();
    // No activation request goes out for an ended process.
    EXPECT_TRUE(activation(mark).empty());
    // Its window went with it from the window server: the bar draws it no focus on its own word.
    EXPECT_FALSE(BarViewModelProbe::pendingFocusedWindowID(*model));
    // The model shows no focus on doc on its own word.
    EXPECT_NE(*model->focusedWindowID, doc);
}

// The fault: every activation used to leave its own retry behind.
TEST_F(BarModelTest, ALaterActivationCancelsTheRetryOfAnEarlierOne) {
    uint32_t doc = open(editor, "Doc", m1);
    uint32_t inbox = open(mail, "Inbox", m1);
    uint32_t scratch = open(plain, "Scratch", m1);
    start();
    // Makes the editor's window list unreadable so the activation of doc leaves a retry, then
    // makes it readable, so the retry would succeed if it ran. Runs a later activation 0.05 s on,
    // then waits out the retry delay: no call may name doc and no rescan of the editor may be
    // queued. An ASSERT inside this lambda returns only from the lambda.
    auto retryAfter = [&](std::function<void()> activation) {
        simAX.faults(editor).windowListUnreadable = true;
        model->activateWindow(doc);
        rt.runUntilIdle();
        ASSERT_TRUE(BarViewModelProbe::activationRetry(*model));
        simAX.faults(editor).windowListUnreadable = false;
        rt.advance(0.05);
        activation();
        size_t mark = sim.callLog.size();
        rt.advance(BarViewModel::kActivationRetryDelay);
        for (const std::string& a : actions(mark)) EXPECT_EQ(a.find(w(doc)), std::string::npos) << a;
        EXPECT_FALSE(WindowStoreProbe::pendingScans(*store).contains(editor));
    };
    // The later activation is a plain activation of another application's window.
    retryAfter([&] { model->activateWindow(inbox); });
    EXPECT_EQ(BarViewModelProbe::pendingFocusedWindowID(*model), inbox);
    // Here it is a focus by Accessibility alone, which must succeed.
    retryAfter([&] { EXPECT_EQ(focusByAXOnly(scratch), true); });
    EXPECT_EQ(BarViewModelProbe::pendingFocusedWindowID(*model), scratch);
    // Here it is an untracked window's activation.
    retryAfter([&] { model->activateUntrackedWindow(inbox, mail, false); });
}

// A hung application holds back only its own worker: every action returns at once, and one on
// another application completes meanwhile.
TEST_F(BarModelTest, NoActionWaitsForAHungApplication) {
    uint32_t doc = open(editor, "Doc", m1);
    uint32_t inbox = open(mail, "Inbox", m1);
    start();
    rt.runUntilIdle();
    // From here the editor answers no request at all.
    simAX.faults(editor).unresponsive = true;
    (void)rt.takeLongestMainHold();
    model->activateWindow(doc);
    model->focusWindowWithAXOnly(doc, "test");
    model->minimizeWindow(doc);
    model->closeWindow(doc);
    model->activateUntrackedWindow(doc, editor, false);
    model->activateWindow(inbox);
    rt.runUntilIdle();
    // No action held the main queue, even for the editor's requests.
    EXPECT_EQ(rt.takeLongestMainHold().duration, 0);
    EXPECT_EQ(sim.frontmostPID(), mail);
    // Mail's window is raised exactly once, while the editor still hangs.
    EXPECT_EQ(countOf("AXRaise " + w(inbox)), 1u);
    EXPECT_EQ(*model->focusedWindowID, inbox);
}

// Answers come when the application gets to them: one of an activation a later one replaced, or
// about a window gone meanwhile, changes nothing.
TEST_F(BarModelTest, ALateAnswerOfAnEarlierActivationOrAboutAWindowGoneChangesNothing) {
    uint32_t doc = open(editor, "Doc", m1);
    uint32_t draft = open(editor, "Draft", m1);
    uint32_t inbox = open(mail, "Inbox", m1);
    start();
    // Each editor answer takes 0.3 s. With its window list unreadable, doc's activation would also
    // leave a retry.
    simAX.faults(editor).responseDelay = 0.3;
    simAX.faults(editor).windowListUnreadable = true;
    model->minimizeWindow(draft);  // Editor's worker is busy with it until 0.3 s
    model->activateWindow(doc);
    // At 0.1 s Mail's activation starts and is answered at once, well before the editor's.
    rt.advance(0.1);
    model->activateWindow(inbox);  // answered at once
    rt.advance(0.2);
    simAX.faults(editor).windowListUnreadable = false;  // its window could be found and raised now
    // Long enough for the editor's late answers and any retry delay to pass.
    rt.advance(2.0);
    EXPECT_EQ(sim.frontmostPID(), mail) << "Editor's activation, answered after Mail's, is dropped";
    EXPECT_EQ(countOf("AXRaise " + w(doc)), 0u);
    EXPECT_FALSE(WindowStoreProbe::pendingScans(*store).contains(editor));
    // The pending focus stays Mail's window, the later choice.
    EXPECT_EQ(BarViewModelProbe::pendingFocusedWindowID(*model), inbox);

    // Gone from the store before the answers: no retry, and no focus shown.
    simAX.faults(editor).windowListUnreadable = true;
    // The store loses doc before the editor answers.
    model->activateWindow(doc);
    WindowStoreProbe::windows(*store).erase(doc);
    rt.advance(0.3);
    // A window gone from the store gets no retry.
    EXPECT_FALSE(BarViewModelProbe::activationRetry(*model));
    simAX.faults(editor).windowListUnreadable = false;
    std::optional<bool> result;
    // The completion reports the Accessibility result, whatever the store holds by then.
    model->focusWindowWithAXOnly(draft, "test", [&result](bool ok) { result = ok; });
    WindowStoreProbe::windows(*store).erase(draft);
    model->refresh();
    rt.advance(5.0);
    EXPECT_FALSE(WindowStoreProbe::pendingScans(*store).contains(editor));
    // The requests themselves succeeded.
    EXPECT_EQ(result, true);
    // But draft left the store and the model was refreshed, so the bar does not show it focused.
    EXPECT_NE(*model->focusedWindowID, draft);
}

// A slow application's activation replaced by the user's next choice stops between its requests:
// nothing it had not asked yet reaches the application, whichever way it was focusing.
TEST_F(BarModelTest, AReplacedActivationMakesNoFurtherRequest) {
    uint32_t doc = open(editor, "Doc", m1);
    uint32_t inbox = open(mail, "Inbox", m1);
    start();
    // Every editor answer takes 0.3 s, so an activation is still mid-way after 0.5 s.
    simAX.faults(editor).responseDelay = 0.3;
    // Starts an activation of doc, replaces it with Mail's window at 0.5 s, then lets 5 s pass.
    // None of the calls logged since the start may name doc.
    auto replaced = [&](std::function<void()> activation) {
        const size_t mark = sim.callLog.size();
        activation();
        rt.advance(0.5);  // the window is being looked for
        model->activateWindow(inbox);
        rt.advance(5.0);
        for (const std::string& a : actions(mark)) EXPECT_EQ(a.find(w(doc)), std::string::npos) << a;
    };
    // Replacing a plain activation.
    replaced([&] { model->activateWindow(doc); });
    // Replacing a focus by Accessibility alone.
    replaced([&] { model->focusWindowWithAXOnly(doc, "test"); });
    EXPECT_EQ(sim.frontmostPID(), mail);
}

// Refused, or not answered in time, a minimise leaves the window focused: the bar shows it again.
TEST_F(BarModelTest, AFailedMinimiseShowsTheFocusAgain) {
    uint32_t doc = open(editor, "Doc", m1);
    start();
    // Sets the store's focused window directly, then refreshes the model so it shows that focus.
    WindowStoreProbe::focusedWindowID(*store) = doc;
    model->refresh();
    // The editor refuses writes to AXMinimized.
    simAX.faults(editor).refusedWrites = {"AXMinimized"};
    model->minimizeWindow(doc);
    // The model drops the focus at once, before the request is answered.
    EXPECT_FALSE(*model->focusedWindowID);
    rt.runUntilIdle();
    EXPECT_FALSE(sim.window(doc)->minimized);
    // The refused minimise is answered, and the focus is shown again.
    EXPECT_EQ(*model->focusedWindowID, doc);
}

TEST_F(BarModelTest, AFailedRetryGivesUpOnlyItsOwnPendingFocus) {
    uint32_t doc = open(editor, "Doc", m1);
    uint32_t inbox = open(mail, "Inbox", m1);
    start();
    simAX.faults(editor).windowListUnreadable = true;
    model->activateWindow(doc);
    rt.runUntilIdle();
    // Some other path names another window as pending before the retry runs.
    BarViewModelProbe::pendingFocusedWindowID(*model) = inbox;
    // The retry runs and fails, because the window list is still unreadable.
    rt.advance(BarViewModel::kActivationRetryDelay);
    // The pending focus was no longer doc's, so the failed retry leaves it alone.
    EXPECT_EQ(BarViewModelProbe::pendingFocusedWindowID(*model), inbox);
    EXPECT_TRUE(WindowStoreProbe::pendingScans(*store).contains(editor))
        << "the failed retry still asks for a rescan";
    // Afterwards no retry is left waiting.
    EXPECT_FALSE(BarViewModelProbe::activationRetry(*model));
}

TEST_F(BarModelTest, ADroppedModelRunsNoRetry) {
    uint32_t doc = open(editor, "Doc", m1);
    start();
    simAX.faults(editor).windowListUnreadable = true;
    model->activateWindow(doc);
    rt.runUntilIdle();
    ASSERT_TRUE(BarViewModelProbe::activationRetry(*model));
    // Drops the model while its retry is still scheduled.
    model.reset();
    size_t mark = sim.callLog.size();
    rt.advance(1.0);
    // No attribute read follows, so the retry did not run.
    for (size_t i = mark; i < sim.callLog.size(); ++i)
        EXPECT_NE(sim.callLog[i].name, "AXUIElementCopyAttributeValue");
    EXPECT_FALSE(WindowStoreProbe::pendingScans(*store).contains(editor));
}

TEST_F(BarModelTest, FocusByAccessibilityAloneCountsEveryRequestButFrontmost) {
    uint32_t doc = open(editor, "Doc", m1, {100, 100, 800, 600}, [](auto& s) { s.minimized = true; });
    uint32_t inbox = open(mail, "Inbox", m1);
    start();
    size_t mark = sim.callLog.size();
    // Restoring the minimised window is among the seven requests checked below.
    EXPECT_EQ(focusByAXOnly(doc), true);
    EXPECT_EQ(actions(mark),
              (std::vector<std::string>{
                  "AXFrontmost=true " + app(editor), "AXFocusedWindow=" + w(doc) + " " + app(editor),
                  "AXMainWindow=" + w(doc) + " " + app(editor), "AXMinimized=false " + w(doc),
                  "AXMain=true " + w(doc), "AXFocused=true " + w(doc), "AXRaise " + w(doc)}));
    EXPECT_EQ(*model->focusedWindowID, doc);
    EXPECT_EQ(BarViewModelProbe::pendingFocusedWindowID(*model), doc);
    EXPECT_EQ(sim.frontmostPID(), editor);
    // Only Accessibility requests were used; no application activation call was made.
    EXPECT_TRUE(actions(mark).size() == 7 && callCount("NSRunningApplication.activateWithOptions") == 0);

    // A refused frontmost write still counts as success.
    simAX.faults(mail).refusedWrites = {"AXFrontmost"};
    EXPECT_EQ(focusByAXOnly(inbox), true);
    simAX.faults(mail).refusedWrites.clear();
    // A refused raise makes the whole focus fail.
    simAX.faults(mail).refusedActions = {"AXRaise"};
    EXPECT_EQ(focusByAXOnly(inbox), false);
    simAX.faults(mail).refusedActions.clear();

    // A window the store does not track fails, and the pending focus set by inbox's focus is kept.
    EXPECT_EQ(focusByAXOnly(9999), false);
    EXPECT_EQ(BarViewModelProbe::pendingFocusedWindowID(*model), inbox)
        << "an untracked window leaves the pending focus";

    // An unreadable window list fails, clears the pending focus and asks the store to rescan Mail.
    simAX.faults(mail).windowListUnreadable = true;
    EXPECT_EQ(focusByAXOnly(inbox), false);
    EXPECT_FALSE(BarViewModelProbe::pendingFocusedWindowID(*model));
    EXPECT_TRUE(WindowStoreProbe::pendingScans(*store).contains(mail));
}

TEST_F(BarModelTest, AnUntrackedWindowIsActivatedWithoutTouchingTheModel) {
    uint32_t doc = open(editor, "Doc", m1);
    uint32_t loose = open(mail, "Loose", m1, {100, 100, 800, 600}, [](auto& s) { s.minimized = true; });
    start();
    // Removed from the store and refreshed, loose is untracked, though its simulated window still
    // exists.
    WindowStoreProbe::windows(*store).erase(loose);
    model->refresh();
    model->activateWindow(doc);
    rt.runUntilIdle();
    // Snapshot of the group preferences, which the untracked activation must leave as they are.
    const auto preferred = BarViewModelProbe::preferredWindowIDByGroupKey(*model);
    size_t mark = sim.callLog.size();
    // The last argument asks for the early focus, so the yield comes first and the window is
    // restored and raised.
    model->activateUntrackedWindow(loose, mail, true);
    rt.runUntilIdle();
    auto done = actions(mark);
    EXPECT_EQ(done.front(), "yield " + std::to_string(mail));
    EXPECT_EQ(done.back(), "AXRaise " + w(loose));
    EXPECT_EQ(sim.frontmostPID(), mail);
    EXPECT_FALSE(sim.window(loose)->minimized);
    // The untracked window is not the bar's word on the focus; the earlier one's went once its
    // application was no longer frontmost.
    EXPECT_FALSE(BarViewModelProbe::pendingFocusedWindowID(*model));
    EXPECT_NE(*model->focusedWindowID, loose);
    // The group preferences are unchanged.
    EXPECT_EQ(BarViewModelProbe::preferredWindowIDByGroupKey(*model), preferred);

    simAX.faults(mail).windowListUnreadable = true;
    model->activateUntrackedWindow(loose, mail, false);
    rt.runUntilIdle();
    // An untracked window gets no retry when its application's window list cannot be read.
    EXPECT_FALSE(BarViewModelProbe::activationRetry(*model));
}

TEST_F(BarModelTest, MinimisingTheFocusedWindowDropsTheFocusAndMinimisesIt) {
    uint32_t doc = open(editor, "Doc", m1);
    uint32_t inbox = open(mail, "Inbox", m1);
    start();
    model->activateWindow(doc);
    // Minimising another window leaves doc's pending focus as it is.
    model->minimizeWindow(inbox);
    rt.runUntilIdle();
    EXPECT_EQ(BarViewModelProbe::pendingFocusedWindowID(*model), doc);
    EXPECT_EQ(*model->focusedWindowID, doc);
    EXPECT_TRUE(sim.window(inbox)->minimized);

    model->minimizeWindow(doc);
    rt.runUntilIdle();
    // Minimising the window that holds the pending focus clears both the pending and the shown
    // focus.
    EXPECT_FALSE(BarViewModelProbe::pendingFocusedWindowID(*model));
    EXPECT_FALSE(*model->focusedWindowID);
    EXPECT_TRUE(sim.window(doc)->minimized);
    // An unknown id ends the test with no expectation; it only must not fail.
    model->minimizeWindow(9999);
}

// What waits on an activation (a move handing its window back) must not undo the user's later
// word on that window: minimising it, closing it or quitting its application ends the activation.
TEST_F(BarModelTest, TheUsersWordOnTheChosenWindowEndsItsActivation) {
    uint32_t doc = open(editor, "Doc", m1);
    uint32_t inbox = open(mail, "Inbox", m1);
    start();
    // The activation returns a cancellation token, which the checks below inspect.
    CancellationTokenPtr chosen = model->activateWindow(doc);
    model->minimizeWindow(inbox);
    model->closeWindow(inbox);
    model->quitAsked(mail);
    // The three actions on Mail's window and application leave the token standing.
    EXPECT_FALSE(isCancelled(chosen)) << "another window's fate leaves the choice standing";
    model->minimizeWindow(doc);
    // Minimising the chosen window cancels the token.
    EXPECT_TRUE(isCancelled(chosen));

    chosen = model->activateWindow(doc);
    model->quitAsked(editor);
    // Quitting the chosen window's application also cancels it.
    EXPECT_TRUE(isCancelled(chosen));
}

// The bar shows an activation's window focused before the system confirms it; minimised meanwhile
// by other means, and not being brought back, it is shown as it is.
TEST_F(BarModelTest, AWindowMinimisedWhileItsActivationIsPendingIsNotShownFocused) {
    uint32_t doc = open(editor, "Doc", m1);
    // Draft starts minimised.
    uint32_t draft = open(editor, "Draft", m1, {100, 100, 800, 600}, [](auto& s) { s.minimized = true; });
    start();
    // The delay keeps both activations waiting for answers while the checks run.
    simAX.faults(editor).responseDelay = 0.3;
    model->activateWindow(draft);
    EXPECT_EQ(*model->focusedWindowID, draft) << "minimised when chosen, it is being brought back";
    model->activateWindow(doc);
    EXPECT_EQ(*model->focusedWindowID, doc);
    // Marks doc minimised only in the store's copy, as if it were minimised by some other means.
    WindowStoreProbe::windows(*store).at(doc).isMinimized = true;
    model->refresh();
    EXPECT_FALSE(*model->focusedWindowID);
    // Both the shown and the pending focus are dropped.
    EXPECT_FALSE(BarViewModelProbe::pendingFocusedWindowID(*model));
}

TEST_F(BarModelTest, ClosingPressesTheCloseButtonWhenThereIsOne) {
    uint32_t doc = open(editor, "Doc", m1);
    uint32_t stuck = open(mail, "Stuck", m1);
    start();
    model->closeWindow(doc);
    rt.runUntilIdle();
    // The simulated window is gone, but the store still holds it until its own events report the
    // close.
    EXPECT_FALSE(sim.window(doc));
    EXPECT_TRUE(store->windows().contains(doc)) << "the store learns of it through its own events";

    AXElement window = simAX.windowElement(stuck);
    // Answers "no value" for this window's close button, and passes every other read on to the
    // simulation.
    simAX.overrides.copyAttributeValue =
        [window](const AXElement& e, const std::string& attribute) -> std::optional<SimAXAnswer> {
        if (e == window && attribute == "AXCloseButton") return SimAXAnswer{kAXErrorNoValue, {}};
        return std::nullopt;
    };
    size_t mark = sim.callLog.size();
    model->closeWindow(stuck);
    rt.runUntilIdle();
    EXPECT_TRUE(sim.window(stuck));
    // With no close button, nothing is requested and the window stays.
    EXPECT_TRUE(actions(mark).empty());
}

TEST_F(BarModelTest, LaunchingOpensTheInstalledApplication) {
    start();
    install(kNotes, "Notes", [](auto& a) { a.windowsOnLaunch = {"Untitled"}; });

    // An identifier that is not installed opens nothing.
    model->launchApp("com.example.nowhere");
    EXPECT_EQ(callCount("NSWorkspace.openApplication"), 0u);

    model->launchApp(kNotes);
    // Opened once, by its path under /Applications.
    EXPECT_EQ(callCount("NSWorkspace.openApplication", Value::string("/Applications/Notes.app")), 1u);
    rt.runUntilIdle();
    // Finds the running, not terminated instance of Notes.
    std::optional<int32_t> launched;
    for (const auto& [pid, a] : sim.apps()) {
        if (a.bundleID == kNotes && !a.terminated) launched = pid;
    }
    ASSERT_TRUE(launched);
    EXPECT_EQ(sim.frontmostPID(), launched);
    size_t windows = 0;
    for (const auto& [id, window] : sim.windows())
        windows += window.ownerPID == *launched && window.title == "Untitled";
    // The launch opened exactly one "Untitled" window for that process.
    EXPECT_EQ(windows, 1u);

    // A second launch brings the running application forward instead of starting another.
    sim.activateApp(mail);
    model->launchApp(kNotes);
    rt.runUntilIdle();
    EXPECT_EQ(sim.frontmostPID(), launched);
    size_t instances = 0;
    // Counts every Notes instance, terminated ones included: still only one.
    for (const auto& [pid, a] : sim.apps()) instances += a.bundleID == kNotes;
    EXPECT_EQ(instances, 1u);
}

TEST_F(BarModelTest, MinimisingAWindowWhoseRetryIsWaitingCancelsTheRetry) {
    uint32_t doc = open(editor, "Doc", m1);
    uint32_t inbox = open(mail, "Inbox", m1);
    start();
    simAX.faults(editor).windowListUnreadable = true;
    model->activateWindow(doc);
    // The refresh comes before the answer, so the activation's outcome still belongs to it.
    model->refresh();  // a change of the store before the answer leaves the activation its own
    rt.runUntilIdle();
    ASSERT_TRUE(BarViewModelProbe::activationRetry(*model));
    simAX.faults(editor).windowListUnreadable = false;

    model->minimizeWindow(inbox);  // another window: the retry still waits
    // Minimising another window leaves the retry waiting.
    EXPECT_TRUE(BarViewModelProbe::activationRetry(*model));

    model->minimizeWindow(doc);
    // Minimising doc removes the retry at once.
    EXPECT_FALSE(BarViewModelProbe::activationRetry(*model));
    rt.runUntilIdle();
    size_t mark = sim.callLog.size();
    rt.advance(BarViewModel::kActivationRetryDelay);
    for (const std::string& a : actions(mark)) EXPECT_EQ(a.find(w(doc)), std::string::npos) << a;
    // No later call named doc, so the retry did not undo the minimise.
    EXPECT_TRUE(sim.window(doc)->minimized);
}

}  // namespace
}  // namespace qv
