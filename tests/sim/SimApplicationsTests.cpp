/*
 * Drives a simulated desktop through the platform-facing interfaces a real application would use
 * (Workspace, Windowing, Accessibility, FileSystem and FileEventStreams), while switches on
 * SimApplications and SimAccessibility inject refusals, hangs and missing icons. Before each test
 * the fixture builds one display with one desktop and one launched application. ManualRuntime runs
 * queued work only when a test calls runUntilIdle or advance. Assertions placed before those calls
 * therefore see the world before launches complete or batched file events are delivered. The tests
 * cover bundle lookup and metadata, launching and activating, the fallback when the frontmost
 * application ends, accessibility faults, and bundle folders watched by event streams.
 */
#include <gtest/gtest.h>

#include "dispatch/ManualRuntime.h"
#include "platform/Windowing.h"
#include "sim/SimAccessibility.h"
#include "sim/SimApplications.h"
#include "sim/SimDesktop.h"
#include "sim/SimEventTaps.h"
#include "sim/SimFileEventStreams.h"
#include "sim/SimFileSystem.h"
#include "sim/SimWindowing.h"

namespace qv {
namespace {

// Members are built in declaration order, and the initialisers rely on it: rt must exist before
// sim takes it, the references into sim come after it, and the display id main must exist before
// addSpace uses it.
class SimApplicationsTest : public ::testing::Test {
  protected:
    ManualRuntime rt;
    SimDesktop sim{rt};
    SimApplications& apps = sim.applications();
    Workspace& workspace = sim.platform().workspace;
    Windowing& ourApp = sim.platform().windowing;
    uint32_t main = sim.addDisplay("Main", Rect{0, 0, 1920, 1080});
    uint64_t desk = sim.addSpace(main);
    // Launching gives this application a bundle the workspace finds at /Applications/Running.app
    // and an icon named after it, as the first test checks.
    int32_t running = sim.launchApp(std::string("com.example.running"), "Running");

    // Only the identifier and name are set. With no path, install places the bundle at
    // /Applications/<name>.app, so "Notes" becomes /Applications/Notes.app, as the first test
    // shows.
    SimInstalledApp installable(std::string bundleID, std::string name) {
        SimInstalledApp app;
        app.bundleID = std::move(bundleID);
        app.name = std::move(name);
        return app;
    }
};

TEST_F(SimApplicationsTest, TheWorkspaceFindsInstalledAndRunningApplicationsAndDescribesTheirBundles) {
    SimInstalledApp notes = installable("com.example.notes", "Notes");
    notes.displayName = "Notes Pro";
    // A 1×1 icon lets the lookup below be compared by value with a freshly built image.
    notes.icon = Image::filled(1, 1, 0x00FF00FF);
    apps.install(notes);

    EXPECT_EQ(workspace.urlForApplication("com.example.notes"), "/Applications/Notes.app");
    EXPECT_EQ(workspace.urlForApplication("com.example.running"), "/Applications/Running.app");
    // An identifier that is neither installed nor running yields nullopt rather than a guessed
    // path.
    EXPECT_EQ(workspace.urlForApplication("com.example.none"), std::nullopt);

    EXPECT_EQ(*workspace.iconForFile("/Applications/Notes.app"), Image::filled(1, 1, 0x00FF00FF));
    // Icon lookup falls back in steps. An installed icon is returned as given, and a running
    // application's icon is named after it. Any other .app path gets the generic application icon,
    // and a non-bundle file gets the generic document icon.
    EXPECT_EQ(workspace.iconForFile("/Applications/Running.app")->name, "Running");
    EXPECT_EQ(workspace.iconForFile("/Applications/Gone.app")->name,
              SimApplications::kGenericApplicationIconName);
    EXPECT_EQ(workspace.iconForFile("/tmp/readme.txt")->name, SimApplications::kGenericDocumentIconName);
    EXPECT_EQ(workspace.iconForContentType(kContentTypeApplicationBundle)->name,
              SimApplications::kGenericApplicationIconName);

    // The info dictionary keeps the display name and the plain name under separate keys, so a
    // displayName set on install does not replace CFBundleName.
    auto info = workspace.bundleInfoDictionary("/Applications/Notes.app");
    ASSERT_TRUE(info);
    EXPECT_EQ(*(*info)["CFBundleDisplayName"].asString(), "Notes Pro");
    EXPECT_EQ(*(*info)["CFBundleName"].asString(), "Notes");
    EXPECT_EQ(*(*info)["CFBundleIdentifier"].asString(), "com.example.notes");
    EXPECT_EQ(*(*workspace.bundleInfoDictionary("/Applications/Running.app"))["CFBundleName"].asString(),
              "Running");
    // A path with no installed or running bundle gives no dictionary at all, unlike iconForFile,
    // which still answers with a generic icon.
    EXPECT_FALSE(workspace.bundleInfoDictionary("/Applications/Gone.app"));

    EXPECT_EQ(workspace.runningApplicationIcon(running)->name, "Running");
    // withoutIcon is keyed by process id. A listed process, like a pid that never existed such as
    // 9999, gets no running-application icon.
    apps.withoutIcon.insert(running);
    EXPECT_FALSE(workspace.runningApplicationIcon(running));
    EXPECT_FALSE(workspace.runningApplicationIcon(9999));
    // currentApplication is our own test process, whichever process is frontmost.
    EXPECT_EQ(workspace.currentApplication().processIdentifier, sim.ownPID());
}

TEST_F(SimApplicationsTest, OpeningLaunchesAndActivatesLaterAndBringsARunningApplicationForward) {
    SimInstalledApp notes = installable("com.example.notes", "Notes");
    // Each title becomes a window opened at launch on the desktop shown, and the loop below
    // expects them in this order.
    notes.windowsOnLaunch = {"Untitled", "Scratch"};
    apps.install(notes);
    // Making our application active first lets the assertion after openApplication show that
    // activation has not happened yet.
    ourApp.activate(false);

    workspace.openApplication("/Applications/Notes.app");
    EXPECT_EQ(sim.frontmostPID(), sim.ownPID()) << "the launch completes later";
    // Running the queue completes the launch: the new process becomes frontmost and our
    // application stops being active.
    rt.runUntilIdle();
    ASSERT_TRUE(sim.frontmostPID());
    int32_t pid = *sim.frontmostPID();
    EXPECT_EQ(sim.app(pid)->bundleID, "com.example.notes");
    EXPECT_EQ(sim.app(pid)->bundlePath, "/Applications/Notes.app");
    EXPECT_FALSE(ourApp.isActive());
    std::vector<std::string> titles;
    // Only windows owned by the new pid count, and each must sit on desk, the fixture's one
    // desktop.
    for (const auto& [id, w] : sim.windows()) {
        if (w.ownerPID == pid) {
            titles.push_back(w.title);
            EXPECT_TRUE(w.spaces.contains(desk));
        }
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Untitled", "Scratch"}));

    // Opening the bundle of an application that is already running brings that process forward
    // instead of starting another. The count below confirms Notes was not launched twice.
    workspace.openApplication("/Applications/Running.app");
    rt.runUntilIdle();
    EXPECT_EQ(sim.frontmostPID(), running);
    workspace.openApplication("/Applications/Notes.app");
    rt.runUntilIdle();
    EXPECT_EQ(sim.frontmostPID(), pid);
    EXPECT_EQ(sim.apps().size(), 3u) << "ours, the running one and one Notes";

    // A bundle path with nothing installed at it changes nothing, even after the queue runs.
    workspace.openApplication("/Applications/Gone.app");
    rt.runUntilIdle();
    EXPECT_EQ(sim.frontmostPID(), pid);
}

TEST_F(SimApplicationsTest, CooperativeActivationNeedsTheActiveApplicationToYield) {
    int32_t other = sim.launchApp(std::string("com.example.other"), "Other");
    const int32_t self = sim.ownPID();
    // Every call below passes the same options, so only the calling process's activity and yield
    // state decide the outcome.
    const uint32_t options = activation::kActivateIgnoringOtherApps;

    // activateApplicationFrom(target, from, options) succeeds for our process only when it is
    // active and has yielded to exactly that target. Being inactive, being active without
    // yielding, and having yielded to other each fail.
    EXPECT_FALSE(workspace.activateApplicationFrom(running, self, options)) << "we are not active";
    ourApp.activate(true);
    EXPECT_FALSE(workspace.activateApplicationFrom(running, self, options)) << "we did not yield";
    ourApp.yieldActivation(other);
    EXPECT_FALSE(workspace.activateApplicationFrom(running, self, options)) << "we yielded to another";
    ourApp.yieldActivation(running);
    // Success makes the target frontmost and leaves our application inactive.
    EXPECT_TRUE(workspace.activateApplicationFrom(running, self, options));
    EXPECT_EQ(sim.frontmostPID(), running);
    EXPECT_FALSE(ourApp.isActive());

    // An active application other than ours may hand over at will; a refusal switch stops it all.
    EXPECT_TRUE(workspace.activateApplicationFrom(other, running, options));
    EXPECT_EQ(sim.frontmostPID(), other);
    // With refuseCooperativeActivation set, even the handover that just worked fails, and other
    // stays frontmost.
    apps.refuseCooperativeActivation = true;
    EXPECT_FALSE(workspace.activateApplicationFrom(running, other, options));
    EXPECT_EQ(sim.frontmostPID(), other);
}

// AppKit is the main thread's: a call from a worker ends the run, naming the call, as the system's
// main-thread checker does.
TEST_F(SimApplicationsTest, AppKitCalledOffTheMainThreadEndsTheRunNamingTheCall) {
    // A serial queue other than the main one stands for a background thread, and calling
    // yieldActivation from it must end the run with a message naming the call.
    auto worker = rt.makeSerialQueue("worker");
    EXPECT_DEATH(
        {
            worker->async([&] { ourApp.yieldActivation(running); });
            rt.runUntilIdle();
        },
        "NSApp.yieldActivation called on a background thread");
    ourApp.yieldActivation(running);
    // EXPECT_DEATH ran its block in a child process, so only this main-thread call is recorded
    // here, and yields holds exactly one entry.
    EXPECT_EQ(apps.yields.size(), 1u);
}

TEST_F(SimApplicationsTest, DirectActivationCanBeRefusedAndFailsForEndedProcesses) {
    const uint32_t options = activation::kActivateIgnoringOtherApps;
    // refuseActivation is keyed by pid. While running is in it, activation fails and the frontmost
    // process is left alone.
    apps.refuseActivation.insert(running);
    EXPECT_FALSE(workspace.activateApplication(running, options));
    EXPECT_NE(sim.frontmostPID(), running);
    apps.refuseActivation.clear();
    EXPECT_TRUE(workspace.activateApplication(running, options));
    EXPECT_EQ(sim.frontmostPID(), running);
    // A terminated process and a pid that never existed both fail in the same way.
    sim.terminateApp(running);
    EXPECT_FALSE(workspace.activateApplication(running, options));
    EXPECT_FALSE(workspace.activateApplication(9999, options));
}

// Activation is the window server's act: a hung application comes forward at once, its front window
// over the others; the input it is then sent waits in its queue until it answers again.
TEST_F(SimApplicationsTest, AHungApplicationComesForwardAtOnceAndHandlesItsInputWhenItAnswers) {
    // Front is opened after Back, which makes it running's front window. Over belongs to other,
    // which is activated last, so Over starts above both.
    const int32_t other = sim.launchApp(std::string("com.example.other"), "Other");
    const uint32_t back = sim.openWindow(running, "Back", desk);
    const uint32_t front = sim.openWindow(running, "Front", desk);
    const uint32_t over = sim.openWindow(other, "Over", desk);
    sim.activateApp(other);
    // Marking running unresponsive does not stop the window server from activating it.
    sim.accessibility().setUnresponsive(running, true);

    EXPECT_TRUE(workspace.activateApplication(running, activation::kActivateIgnoringOtherApps));
    EXPECT_EQ(sim.frontmostPID(), running);
    EXPECT_GT(sim.window(front)->z, sim.window(over)->z) << "its key window comes forward";
    EXPECT_LT(sim.window(back)->z, sim.window(over)->z) << "only that one";

    // The key press goes to the now frontmost but hung application and must not be delivered while
    // it is unresponsive.
    sim.keyDown(0);
    rt.runUntilIdle();
    EXPECT_TRUE(sim.eventTaps().receivedEvents(running).empty()) << "waits in its queue";
    // Both steps are needed: the application is first marked responsive, then answersAgain flushes
    // its queue. The event arrives synchronously inside that call, with no runUntilIdle.
    sim.accessibility().setUnresponsive(running, false);
    apps.answersAgain(running);
    EXPECT_EQ(sim.eventTaps().receivedEvents(running).size(), 1u);
}

// Some application is always active: when the frontmost one goes, quit or crashed, the window
// server brings forward the owner of the frontmost window left on screen, else Finder, else the
// application active last, and announces it as any activation.
TEST_F(SimApplicationsTest, WhenTheFrontmostApplicationGoesTheOneBehindComesForward) {
    // The windows are laid out so that each fallback rule is reached in turn. running has a window
    // on screen, notes has one only on the hidden desktop, and mail has the front window. notes is
    // activated just before mail, so it is the last active application before mail.
    const uint64_t away = sim.addSpace(main);
    const int32_t mail = sim.launchApp(std::string("com.example.mail"), "Mail");
    const int32_t notes = sim.launchApp(std::string("com.example.notes"), "Notes");
    sim.openWindow(running, "Behind", desk);
    sim.openWindow(notes, "Elsewhere", away);
    sim.openWindow(mail, "Front", desk);
    sim.activateApp(notes);
    sim.activateApp(mail);
    std::vector<int32_t> announced;
    // The observer records the pid of each application announced as activated.
    auto observer = workspace.notificationCenter().addObserver(
        notifications::kWorkspaceDidActivateApplication, nullptr, [&](const Notification& n) {
            announced.push_back(
                n.userInfo[notifications::kWorkspaceApplicationKey].asNumberObject()->int32Value());
        });

    // Ending mail brings forward running, the owner of the front window left on screen, ahead of
    // notes, which was active more recently.
    sim.terminateApp(mail);
    EXPECT_EQ(sim.frontmostPID(), running) << "its window is in front, whoever was active last";
    EXPECT_EQ(announced, std::vector<int32_t>{running});
    // A crash falls back like a quit. With running gone, notes's only window is on away and no
    // Finder runs, so notes, the last active, comes forward.
    sim.crashApp(running);
    EXPECT_EQ(sim.frontmostPID(), notes) << "no window on screen, no Finder";
    // Once Finder runs and notes quits, no window is left, and Finder is chosen.
    const int32_t finder = sim.launchApp(std::string("com.apple.finder"), "Finder");
    sim.terminateApp(notes);
    EXPECT_EQ(sim.frontmostPID(), finder);
}

TEST_F(SimApplicationsTest, AccessibilityWritesAndActionsCanBeRefusedByName) {
    // The spec sets only the owner and the desktop; other window properties take their defaults.
    SimWindowSpec spec;
    spec.pid = running;
    spec.space = desk;
    uint32_t window = sim.openWindow(spec);
    Accessibility& ax = sim.platform().accessibility;
    SimAccessibility& simAX = sim.accessibility();
    AXElement element = simAX.windowElement(window);
    // Faults apply per process and per name: refusedWrites matches attribute names and
    // refusedActions matches action names.
    simAX.faults(running).refusedWrites = {"AXMinimized"};
    simAX.faults(running).refusedActions = {"AXRaise"};
    // A refused write answers kAXErrorCannotComplete and leaves the window unminimised, while
    // unlisted names on the same element still succeed.
    EXPECT_EQ(ax.setAttributeValue(element, "AXMinimized", Value::boolean(true)), kAXErrorCannotComplete);
    EXPECT_FALSE(sim.window(window)->minimized);
    EXPECT_EQ(ax.performAction(element, "AXRaise"), kAXErrorCannotComplete);
    EXPECT_EQ(ax.setAttributeValue(element, "AXMain", Value::boolean(true)), kAXErrorSuccess);
    // Pressing the close button element removes the window from the world, so sim.window then
    // returns empty.
    EXPECT_EQ(ax.performAction(simAX.closeButtonElement(window), "AXPress"), kAXErrorSuccess);
    EXPECT_FALSE(sim.window(window));
}

TEST_F(SimApplicationsTest, BundlesFormATreeOfFoldersWhoseChangesReachTheStreamsWatchingThem) {
    FileSystem& files = sim.platform().fileSystem;
    SimInstalledApp tool = installable("com.example.tool", "Tool");
    // The same bundle identifier is installed twice, first under the home folder's Applications
    // through a tilde path and then in /Applications, to test which copy a lookup prefers.
    tool.path = "~/Applications/Kit/Tool.app";
    apps.install(tool);
    tool.path = "/Applications/Tool.app";
    apps.install(tool);
    // A name starting with a dot gives a hidden bundle, which the listing below must skip.
    apps.install(installable("com.example.hidden", ".Hidden"));
    const std::string home = files.homeDirectoryForCurrentUser();

    // Listings skip hidden entries; a bundle is an application and a folder; so are its insides.
    auto names = [&](const std::string& folder) {
        std::vector<std::string> out;
        const auto listing = files.contentsOfDirectory(folder);
        for (const DirectoryEntry& e : listing.value())
            out.push_back(e.path + (e.isApplication ? " app" : e.isDirectory ? " dir" : ""));
        return out;
    };
    // Tool.app is marked as an application and Utilities as a plain folder, and the hidden bundle
    // is absent.
    EXPECT_EQ(names("/Applications"),
              (std::vector<std::string>{"/Applications/Tool.app app", "/Applications/Utilities dir"}));
    // The tilde path was expanded to the home directory, and the intermediate folder Kit exists
    // for it.
    EXPECT_EQ(names(home + "/Applications"), (std::vector<std::string>{home + "/Applications/Kit dir"}));
    EXPECT_TRUE(files.fileExists(home + "/Applications/Kit/Tool.app"));
    // A folder that does not exist gives an empty result rather than an empty list.
    EXPECT_FALSE(files.contentsOfDirectory("/Nowhere"));
    // The first copy in the order the application folders are searched.
    EXPECT_EQ(workspace.urlForApplication("com.example.tool"), "/Applications/Tool.app");

    // Streams hear of changes below the folders they watch, gathered over their latency.
    std::vector<std::vector<FSEvent>> heard;
    FileEventStreams& streams = sim.platform().fileEventStreams;
    // The latency is 1.0 second, so the changes made at 0.5 and just after it below are gathered
    // into a single batch.
    auto stream = streams.create([&](FSEventStreamRef, const std::vector<FSEvent>& e) { heard.push_back(e); },
                                 {"/Applications"}, kFSEventStreamEventIdSinceNow, 1.0, 0x11);
    // Start fails until a dispatch queue is set. Deliveries then run on the main queue as the
    // runtime advances.
    EXPECT_FALSE(streams.start(stream)) << "not before it has a queue";
    streams.setDispatchQueue(stream, rt.mainQueue());
    ASSERT_TRUE(streams.start(stream));
    EXPECT_TRUE(apps.copyBundle(home + "/Applications/Kit/Tool.app", "/Applications/Utilities/Tool.app"));
    // Copying onto a destination that now exists fails and adds nothing to the batch, as the count
    // below shows.
    EXPECT_FALSE(apps.copyBundle("/Applications/Tool.app", "/Applications/Utilities/Tool.app"));
    // Half the latency passes with nothing delivered, so the install that follows joins the same
    // batch.
    rt.advance(0.5);
    apps.install(installable("com.example.elsewhere", "Elsewhere"));
    SimInstalledApp outside = installable("com.example.outside", "Outside");
    outside.path = "/System/Applications/Outside.app";
    // /System/Applications lies outside the watched folder, so this bundle adds no events.
    apps.install(outside);
    // The full second since the first change has now passed, so the batch is delivered once.
    rt.advance(0.5);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].size(), 14u);  // every file of both bundles
    // The batch starts with the copied bundle folder itself, flagged as created and as a
    // directory.
    EXPECT_EQ(heard[0].front().path, "/Applications/Utilities/Tool.app");
    EXPECT_EQ(heard[0].front().flags,
              fseventstreameventflags::kItemCreated | fseventstreameventflags::kItemIsDir);
    // With the /Applications copy gone, lookup finds the copy in its Utilities subfolder before
    // the one under the home folder.
    EXPECT_TRUE(apps.removeBundle("/Applications/Tool.app"));
    EXPECT_EQ(workspace.urlForApplication("com.example.tool"), "/Applications/Utilities/Tool.app");
    // The teardown runs in the order stop, invalidate, release. The removal event raised above is
    // then never delivered, even though two seconds pass.
    streams.stop(stream);
    streams.invalidate(stream);
    streams.release(stream);
    rt.advance(2);
    EXPECT_EQ(heard.size(), 1u) << "an invalidated stream delivers nothing more";
}

}  // namespace
}  // namespace qv
