// The explorer: one seed drives one whole run of random world, faults and user on the virtual clock,
// checked by the oracle steps all along. A failing run is shrunk to a plain script that fails the
// same way, which replays with --scenario and becomes a test.
#include "scenario/Explorer.h"

#include <fstream>
#include <regex>
#include <sstream>

#include "scenario/Context.h"
#include "scenario/ExploreGenerator.h"
#include "scenario/Runner.h"

namespace qv {

namespace {

const char* const kFileName = "explored";

// What tells one failure from another: the step and, for an oracle, the kind of its first
// difference; for any other, its message with the numbers left out.
std::string signatureOf(std::exception_ptr error, const StepCall& call) {
    try {
        std::rethrow_exception(error);
    } catch (const OracleFailure& e) {
        return call.row->name + " | " + e.kind;
    } catch (...) {
        const StepOutcome outcome = outcomeOf(std::current_exception(), &call);
        return call.row->name + " | " + std::regex_replace(outcome.message, std::regex("[0-9]+(\\.[0-9]+)?"), "#");
    }
}

std::string scriptOf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// The signature of the failure of a script's last line; none when it plays through or fails
// earlier.
std::optional<std::string> failureAtEnd(const std::vector<std::string>& lines) {
    Scenario scenario;
    try {
        scenario = parseScenario(scriptOf(lines), kFileName, scenarioSteps());
    } catch (const ScenarioScriptError&) {
        return std::nullopt;
    }
    std::ostringstream sink;
    try {
        ScenarioSession session({}, sink);
        for (size_t i = 0; i < scenario.steps.size(); ++i) {
            try {
                session.play(scenario.steps[i]);
            } catch (...) {
                if (i + 1 != scenario.steps.size()) return std::nullopt;
                return signatureOf(std::current_exception(), scenario.steps[i]);
            }
        }
    } catch (...) {
    }
    return std::nullopt;
}

}  // namespace

ExploredRun playExplored(uint64_t seed, int steps, const std::filesystem::path& script) {
    ExploredRun run;
    std::ofstream file;
    if (!script.empty()) file.open(script, std::ios::binary);
    ExploreGenerator generator(seed, steps);
    std::ostringstream sink;
    ScenarioSession session({}, sink);
    // One line at a time, parsed as the script will be read, and played.
    auto play = [&](const std::string& line) {
        run.lines.push_back(line);
        run.actions.push_back(generator.action());
        if (file) file << line << "\n" << std::flush;
        Scenario parsed = parseScenario(line, kFileName, scenarioSteps());
        StepCall& call = parsed.steps.front();
        call.line = static_cast<int>(run.lines.size());
        try {
            session.play(call);
            return true;
        } catch (...) {
            const StepOutcome outcome = outcomeOf(std::current_exception(), &call);
            run.code = outcome.code;
            run.message = outcome.message;
            run.signature = signatureOf(std::current_exception(), call);
            return false;
        }
    };
    for (const std::string& line : generator.world()) {
        if (!play(line)) return run;
    }
    for (ScriptLines lines = generator.next(session.context()); !lines.empty();
         lines = generator.next(session.context())) {
        for (const std::string& line : lines) {
            if (!play(line)) return run;
        }
    }
    return run;
}

std::vector<std::string> shrinkExplored(const ExploredRun& run, int replays) {
    // Groups of lines that go together: each line of the world, each action; `start`, the failing
    // line and the settling before quiet checks stay.
    std::vector<std::vector<std::string>> groups;
    std::vector<bool> fixed;
    for (size_t i = 0; i < run.lines.size(); ++i) {
        const bool start = run.lines[i] == "start";
        if (i == 0 || run.actions[i] == 0 || run.actions[i] != run.actions[i - 1] || start || run.lines[i - 1] == "start") {
            groups.emplace_back();
            fixed.push_back(start);
        }
        groups.back().push_back(run.lines[i]);
    }
    fixed.back() = true;
    auto flatten = [](const std::vector<std::vector<std::string>>& gs) {
        std::vector<std::string> lines;
        for (const auto& g : gs) lines.insert(lines.end(), g.begin(), g.end());
        return lines;
    };
    auto stillFails = [&](const std::vector<std::vector<std::string>>& gs) {
        if (replays-- <= 0) return false;
        return failureAtEnd(flatten(gs)) == run.signature;
    };
    // Removes chunks of groups, halving their size when no chunk can go (delta debugging), then
    // single groups; `keep` tells which may not go.
    auto reduce = [&](std::vector<std::vector<std::string>>& gs, std::vector<bool>& keep) {
        for (size_t chunk = std::max<size_t>(1, gs.size() / 2); replays > 0; chunk = std::max<size_t>(1, chunk / 2)) {
            for (size_t start = 0; start < gs.size() && replays > 0;) {
                std::vector<std::vector<std::string>> candidate;
                std::vector<bool> candidateKeep;
                bool removes = false;
                for (size_t i = 0; i < gs.size(); ++i) {
                    if (i >= start && i < start + chunk && !keep[i]) {
                        removes = true;
                        continue;
                    }
                    candidate.push_back(gs[i]);
                    candidateKeep.push_back(keep[i]);
                }
                if (removes && stillFails(candidate)) {
                    gs = std::move(candidate);
                    keep = std::move(candidateKeep);
                } else {
                    start += chunk;
                }
            }
            if (chunk == 1) break;
        }
    };
    reduce(groups, fixed);
    // Then line by line.
    std::vector<std::vector<std::string>> lines;
    std::vector<bool> keep;
    for (size_t g = 0; g < groups.size(); ++g) {
        for (const std::string& line : groups[g]) {
            lines.push_back({line});
            // The checks of a quiet moment hold only after it came.
            keep.push_back(line == "settle" || (fixed[g] && (line == "start" || &line == &groups[g].back())));
        }
    }
    reduce(lines, keep);
    return flatten(lines);
}

int explore(const ExploreOptions& options) {
    std::ostream& out = *options.out;
    std::ostream& err = *options.err;
    std::error_code error;
    std::filesystem::create_directories(options.outDir, error);
    if (error) {
        err << "quillvorn: cannot write to " << options.outDir.string() << ": " << error.message() << "\n";
        return 2;
    }
    const std::string stem = "seed-" + std::to_string(options.seed);
    const auto full = options.outDir / (stem + "-full.scenario");
    const ExploredRun run = playExplored(options.seed, options.steps, full);
    if (run.code == 0) {
        std::filesystem::remove(full, error);
        out << "seed " << options.seed << ": " << options.steps << " actions, " << run.lines.size()
            << " lines: every check held\n";
        return 0;
    }
    const auto kept = shrinkExplored(run, options.shrinkReplays);
    const auto shrunk = options.outDir / (stem + ".scenario");
    std::ofstream file(shrunk, std::ios::binary);
    file << "# Found by the explorer: quillvorn --explore " << options.seed << " --steps " << options.steps
         << "\n# Its last line fails: " << run.signature << "\n"
         << scriptOf(kept);
    file.close();
    err << "seed " << options.seed << ": line " << run.lines.size() << " of " << full.string() << ": "
        << run.message << "\n"
        << "shrunk from " << run.lines.size() << " to " << kept.size() << " lines: " << shrunk.string() << "\n"
        << "replay: quillvorn --scenario " << shrunk.string() << "\n";
    if (!file) err << "quillvorn: cannot write " << shrunk.string() << "\n";
    // A line the generator made that cannot be played as written is the explorer's own fault.
    return run.code == 1 ? 1 : 3;
}

}  // namespace qv
