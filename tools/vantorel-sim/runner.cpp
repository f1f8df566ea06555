/*
 * Turns the command line into a scenario run: runMain reads the options and one file name,
 * runScenarioFile loads that file and works out its folder, and runScenarioText parses the text
 * and hands the result to ScenarioRunner. Parsing finishes before anything runs, so a malformed
 * scenario prints every error it has and no statement of it runs.
 */
#include "tools/vantorel-sim/runner.h"

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

#include "tools/vantorel-sim/scenario_parser.h"

namespace vantorel::sim {

int runScenarioText(std::string_view text, const std::string& fileName, const std::string& baseDirectory,
                    const RunOptions& options, std::ostream& out, std::ostream& err) {
    ParseResult parsed = parseScenario(text, fileName, baseDirectory);
    // The scenario is absent whenever any line failed to parse; every collected message goes to
    // err, each as FILE:LINE: text.
    if (!parsed.scenario) {
        for (const auto& e : parsed.errors) err << e << '\n';
        err.flush();
        return kExitMalformed;
    }
    ScenarioRunner runner(
        *parsed.scenario, options,
        [&out](std::string_view line) {
            // Flushing after every line puts each printed line out as soon as the runner produces
            // it.
            out << line << '\n';
            out.flush();
        },
        err);
    return runner.run();
}

int runScenarioFile(const std::string& path, const RunOptions& options, std::ostream& out,
                    std::ostream& err) {
    // Binary mode hands the parser the file's bytes without newline translation.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    if (!in || in.bad()) {
        err << path << ": cannot read the scenario file\n";
        return kExitMalformed;
    }
    std::error_code ec;
    // Relative picture paths in the scenario are taken from the absolute folder of the file; the
    // error code keeps a failing absolute() from throwing.
    std::filesystem::path base = std::filesystem::absolute(std::filesystem::path(path), ec).parent_path();
    return runScenarioText(text.str(), path, base.string(), options, out, err);
}

int runMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    static const char* const usage = "usage: vantorel-sim [--times] [--out DIR] FILE\n";
    RunOptions options;
    std::string file;
    // --out takes the next argument or the text after --out=, and a later one replaces an earlier
    // one; a lone - is not an option and counts as the file name.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--times") {
            options.times = true;
        } else if (arg == "--out") {
            if (i + 1 >= argc) {
                err << "vantorel-sim: --out needs a folder\n" << usage;
                return kExitMalformed;
            }
            options.outDir = argv[++i];
        } else if (arg.rfind("--out=", 0) == 0) {
            options.outDir = arg.substr(6);
        } else if (arg == "-h" || arg == "--help") {
            // Help goes to out and ends with the status of a successful run.
            out << usage;
            return kExitRan;
        } else if (arg.size() > 1 && arg[0] == '-') {
            err << "vantorel-sim: unknown option " << arg << '\n' << usage;
            return kExitMalformed;
        } else if (!file.empty()) {
            err << "vantorel-sim: one scenario file at a time\n" << usage;
            return kExitMalformed;
        } else {
            file = arg;
        }
    }
    if (file.empty()) {
        err << usage;
        return kExitMalformed;
    }
    return runScenarioFile(file, options, out, err);
}

}  // namespace vantorel::sim
