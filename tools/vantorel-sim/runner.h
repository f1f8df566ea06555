#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "tools/vantorel-sim/scenario_runner.h"

namespace vantorel::sim {

// Parses the whole scenario, then runs it. Printed lines go to `out` one a line; messages
// ("FILE:LINE: ...") to `err`. `fileName` names the scenario in messages; relative picture
// paths are taken from `baseDirectory`. Returns the exit status.
int runScenarioText(std::string_view text, const std::string& fileName, const std::string& baseDirectory,
                    const RunOptions& options, std::ostream& out, std::ostream& err);
int runScenarioFile(const std::string& path, const RunOptions& options, std::ostream& out, std::ostream& err);

// The command: vantorel-sim [--times] [--out DIR] FILE.
int runMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace vantorel::sim
