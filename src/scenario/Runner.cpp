/*
 * Plays a scenario script and turns how it ends into an exit code. runScenario parses the script
 * against a step table and, only when some step writes pictures, proves the output folder takes
 * files. It then plays every step in a ScenarioSession and prints a summary. A session owns the
 * manual runtime, the simulated backend built on that runtime, and the context built on both. Any
 * exception stops the run at the current step, and outcomeOf maps it to a code and message printed
 * as FILE:LINE.
 */
#include "scenario/Runner.h"

#include <fstream>
#include <iomanip>

#include "scenario/Context.h"

namespace qv {

namespace {

// True when any parsed step's row writes pictures.
bool hasScreenshots(const Scenario& scenario) {
    return std::any_of(scenario.steps.begin(), scenario.steps.end(),
                       [](const StepCall& s) { return s.row->writesPictures; });
}

// Makes the folder and proves it takes files; the reason when it does not.
std::optional<std::string> prepareOutput(const std::filesystem::path& dir) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) return error.message();
    const auto probe = dir / ".quillvorn-write-test";
    std::ofstream file(probe);
    file << "ok";
    file.close();
    // The stream state is read after close so that a failed flush counts. A failure to remove the
    // probe is not reported.
    const bool written = static_cast<bool>(file);
    std::filesystem::remove(probe, error);
    if (!written) return "it does not take files";
    return std::nullopt;
}

}  // namespace

int runScenario(const std::string& script, const ScenarioRunOptions& options) {
    return runScenario(script, options, scenarioSteps());
}

// Members are built in declaration order: the runtime first, then the backend on it, then the
// context on both.
ScenarioSession::ScenarioSession(std::filesystem::path outDir, std::ostream& out)
    : runtime_(std::make_unique<ManualRuntime>()),
      backend_(makeSimBackend(*runtime_)),
      context_(std::make_unique<ScenarioContext>(*runtime_, *backend_, std::move(outDir), out)) {}

ScenarioSession::~ScenarioSession() {
    // The context goes first, then the backend; the runtime is destroyed last, as a member.
    context_.reset();
    backend_.reset();
}

void ScenarioSession::play(const StepCall& step) {
    ScenarioContext& ctx = *context_;
    // Once the program has quit, only steps that merely look may run.
    if (ctx.hasQuit() && !onlyLooks(*step.row)) throw ScenarioFailure("the program has quit");
    noteStepAhead(ctx, step);
    step.row->run(ctx, step);
    // Runs everything due at this moment before the next step. outcomeOf maps NeverSettled to exit
    // code 1.
    ctx.settle();
    if (ctx.hasQuit()) ctx.endProcess();
    noteStepPlayed(ctx, step);
}

// Rethrows the exception to classify it. A script error that names its own line keeps its bare
// message and that line. All other outcomes are prefixed with the step's name when a step is
// known.
StepOutcome outcomeOf(std::exception_ptr error, const StepCall* step) {
    const std::string name = step ? step->row->name + ": " : "";
    try {
        std::rethrow_exception(error);
    } catch (const ScenarioScriptError& e) {
        // Without a line of its own, the fault lies in the line being played.
        if (e.line || !step) return {2, e.what(), e.line};
        return {2, name + e.what()};
    } catch (const ScenarioFailure& e) {
        return {1, name + e.what()};
    } catch (const NeverSettled& e) {
        return {1, std::string("the program never settled: ") + e.what()};
    } catch (const std::exception& e) {
        // Not the script's fault nor a broken expectation: a fault of the program or the player.
        return {3, name + "internal error: " + e.what()};
    } catch (...) {
        return {3, "internal error: an exception of unknown type"};
    }
}

int runScenario(const std::string& script, const ScenarioRunOptions& options, const StepTable& table) {
    std::ostream& out = *options.out;
    std::ostream& err = *options.err;
    Scenario scenario;
    try {
        scenario = parseScenario(script, options.fileName, table);
    } catch (const ScenarioScriptError& e) {
        err << options.fileName << ":" << e.line << ": " << e.what() << "\n";
        return 2;
    }
    if (hasScreenshots(scenario)) {
        if (auto why = prepareOutput(options.outDir)) {
            err << options.fileName << ": cannot write screenshots to " << options.outDir.string() << ": "
                << *why << "\n";
            return 2;
        }
    }

    // current follows the step being played so that the catch can report its line. If the
    // session's constructor throws, current is null and the line printed is 0.
    int played = 0;
    const StepCall* current = nullptr;
    try {
        ScenarioSession session(options.outDir, out);
        for (const StepCall& step : scenario.steps) {
            current = &step;
            session.play(step);
            ++played;
        }
        out << "Played " << played << " steps of " << options.fileName << " in " << session.runtime().now()
            << " s on the clock; " << session.context().expectationsHeld << " expectations held";
        if (!session.context().screenshots.empty())
            out << "; " << session.context().screenshots.size() << " pictures in " << options.outDir.string();
        out << "\n";
        return 0;
    } catch (...) {
        const StepOutcome outcome = outcomeOf(std::current_exception(), current);
        const int line = outcome.line ? outcome.line : current ? current->line : 0;
        err << options.fileName << ":" << line << ": " << outcome.message << "\n";
        return outcome.code;
    }
}

}  // namespace qv
