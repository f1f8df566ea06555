#pragma once

#include <functional>
#include <string_view>

namespace platform {

// Every diagnostic line of the program goes through here: one line on standard output,
// and a copy to the installed sink (the simulated desktop keeps one so tests can compare).
void printLine(std::string_view line);

// The system log at error level: standard error, and the sink with the prefix "log: ".
void logError(std::string_view line);

using LineSink = std::function<void(std::string_view)>;
// Installs a sink that sees every line; an empty function removes it. Returns the old one.
LineSink setLineSink(LineSink sink);
// Whether lines also go to standard output (the default); tests may turn it off.
void setEchoToStdout(bool echo);

}  // namespace platform
