/*
 * Reads the command line and runs one of three modes: the built-in demo, a scenario script read
 * from a file, or a seeded random exploration. Every argument is parsed first; an unknown,
 * repeated or valueless flag prints the usage to standard error and exits with 2, while --help
 * prints it to standard output and exits with 0. Otherwise the exit status comes from runScenario
 * or explore, or is 3 when explore throws.
 */
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "scenario/Explorer.h"
#include "scenario/Runner.h"

namespace {

constexpr const char* kUsage =
    "usage: quillvorn                             plays the built-in demo, screenshots in quillvorn-demo/\n"
    "       quillvorn --scenario FILE [--out DIR] plays a scenario script, screenshots in DIR\n"
    "                                             (quillvorn-screenshots/ unless given)\n"
    "       quillvorn --explore SEED [--steps N] [--out DIR]\n"
    "                                             plays the random run of SEED (N actions, 300 unless\n"
    "                                             given) and checks it; a failing run is written as a\n"
    "                                             script to DIR (quillvorn-explore/ unless given)\n";

// Why a path cannot be read as a script; none when it is a regular file.
std::optional<std::string> notAScript(const std::filesystem::path& path) {
    // The error_code overload keeps a missing or unreachable path from throwing; its status then
    // reads as not existing.
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) return "no such file";
    if (std::filesystem::is_directory(status)) return "it is a folder";
    // A device or a pipe may never end, or be read only once.
    if (!std::filesystem::is_regular_file(status)) return "it is not a regular file";
    return std::nullopt;
}

}  // namespace


// A whole number written in decimal digits alone, within `most`.
std::optional<uint64_t> wholeArgument(const std::string& text, uint64_t most) {
    // UINT64_MAX has 20 digits, so longer text cannot fit; allowing digits alone refuses signs,
    // spaces and prefixes that strtoull would otherwise accept.
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    // Text of 20 digits can still overflow, for example 99999999999999999999, which sets ERANGE.
    if (errno == ERANGE || value > most) return std::nullopt;
    return value;
}

int main(int argc, char** argv) {
    std::optional<std::string> scenarioFile;
    std::optional<std::string> outDir;
    std::optional<std::string> exploreSeed;
    std::optional<std::string> steps;
    bool help = false;
    // Every argument is read before anything is done, so that none is ignored.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Each of these flags takes the next argument as its value.
        if (arg == "--scenario" || arg == "--out" || arg == "--explore" || arg == "--steps") {
            const char* what = arg == "--out" ? "DIR" : arg == "--scenario" ? "FILE" : arg == "--explore" ? "SEED" : "N";
            if (i + 1 >= argc) {
                std::cerr << "quillvorn: " << arg << " needs a " << what << " after it\n" << kUsage;
                return 2;
            }
            // A reference to the optional that this flag fills.
            auto& value = arg == "--out" ? outDir : arg == "--scenario" ? scenarioFile : arg == "--explore" ? exploreSeed : steps;
            if (value) {
                std::cerr << "quillvorn: " << arg << " is given twice\n" << kUsage;
                return 2;
            }
            value = argv[++i];
        } else if (arg == "--help" || arg == "-h") {
            help = true;
        } else {
            std::cerr << "quillvorn: unexpected argument \"" << arg << "\"\n" << kUsage;
            return 2;
        }
    }
    // Help wins over any other valid arguments, but errors found while parsing have already ended
    // the run.
    if (help) {
        std::cout << kUsage;
        return 0;
    }
    if (exploreSeed || steps) {
        // Reached with --steps but no --explore, or with --explore beside --scenario.
        if (!exploreSeed || scenarioFile) {
            std::cerr << "quillvorn: " << (scenarioFile ? "--explore and --scenario go apart" : "--steps goes with --explore")
                      << "\n" << kUsage;
            return 2;
        }
        qv::ExploreOptions explore;
        const auto seed = wholeArgument(*exploreSeed, UINT64_MAX);
        // N defaults to 300 and may be at most 100000.
        const auto count = steps ? wholeArgument(*steps, 100000) : std::optional<uint64_t>(300);
        if (!seed || !count) {
            // The seed is checked first, so the message names SEED whenever both are bad.
            std::cerr << "quillvorn: " << (seed ? "N" : "SEED") << " is a whole number"
                      << (seed ? " from 0 to 100000" : "") << ", not \"" << (seed ? *steps : *exploreSeed) << "\"\n"
                      << kUsage;
            return 2;
        }
        explore.seed = *seed;
        // The count fits an int because it is at most 100000.
        explore.steps = static_cast<int>(*count);
        if (outDir) explore.outDir = *outDir;
        explore.out = &std::cout;
        explore.err = &std::cerr;
        try {
            return qv::explore(explore);
        } catch (const std::exception& e) {
            std::cerr << "quillvorn: internal error: " << e.what() << "\n";
            return 3;
        }
    }
    qv::ScenarioRunOptions options;
    options.out = &std::cout;
    options.err = &std::cerr;
    // With no script, --out is refused, and the demo always writes to quillvorn-demo.
    if (!scenarioFile) {
        if (outDir) {
            std::cerr << "quillvorn: --out goes with --scenario\n" << kUsage;
            return 2;
        }
        options.fileName = "demo";
        options.outDir = "quillvorn-demo";
        return qv::runScenario(qv::demoScenario(), options);
    }
    std::ostringstream text;
    std::optional<std::string> why = notAScript(*scenarioFile);
    if (!why) {
        // Binary mode keeps the bytes of the script as they are.
        std::ifstream file(*scenarioFile, std::ios::binary);
        if (file) text << file.rdbuf();
        // A stream that failed to open, or a read that went bad, turns into one message.
        if (!file || file.bad()) why = "it cannot be opened or read";
    }
    if (why) {
        std::cerr << *scenarioFile << ": cannot read the scenario: " << *why << "\n";
        return 2;
    }
    options.fileName = *scenarioFile;
    // Screenshots go to quillvorn-screenshots unless --out names a folder.
    options.outDir = outDir.value_or("quillvorn-screenshots");
    return qv::runScenario(text.str(), options);
}
