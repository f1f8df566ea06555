#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/geometry.h"
#include "platform/sim/sim_running_application.h"

namespace vantorel::sim {

// A malformed statement; the parser adds the file and line.
class ScenarioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One word of a statement: a bare word, a quoted text, or key=value (the value bare or quoted).
struct Word {
    std::string key;
    bool hasKey = false;
    std::string text;
    bool quoted = false;

    // How the word was written, for messages.
    std::string written() const;
};

// Splits a line into words. Blanks separate words; a value with blanks is written in double
// quotes (\" and \\ inside them stand for " and \, \n and \t for a line end and a tab,
// \xHH for any byte);
// `#` at the start of a word begins a comment. Throws ScenarioError.
std::vector<Word> splitWords(std::string_view line);

// Values as scenarios write them. Each throws ScenarioError naming `what`.
double parseNumber(std::string_view text, std::string_view what);
double parseNonNegative(std::string_view text, std::string_view what);
std::int64_t parseInteger(std::string_view text, std::string_view what);
// A positive integer that fits the type.
std::uint32_t parseId(std::string_view text, std::string_view what);
std::int32_t parsePid(std::string_view text);
platform::Point parsePoint(std::string_view text, std::string_view what);
platform::Rect parseRect(std::string_view text, std::string_view what);
platform::sim::Rgb parseColor(std::string_view text, std::string_view what);

// A text in double quotes with ", \ and control characters escaped, as dumps print texts.
std::string quoted(std::string_view text);
// The text as it is when it is one plain word, else quoted.
std::string wordOrQuoted(std::string_view text);

}  // namespace vantorel::sim
