/*
 * Finds the desktop picture's file address from three sources tried in turn. fromSettings maps
 * $XDG_CURRENT_DESKTOP to a GSettings schema through kSchemas, reads its keys with the injected
 * reader and unquotes each value with gvariantString. Only when that gives Unknown does read parse
 * the feh script as text through shellCommands and fehbgPictures. pictureURL then picks from the
 * Reading by monitor and asks the last resort only when both sources know nothing. Because reading
 * and choosing are split, the slow read can run once and be reused.
 */
#include "platform/xdg/xdg_desktop_picture.h"

#include <cstdint>
#include <cstdlib>
#include <utility>

#include "platform/base/file_text.h"
#include "platform/base/file_url.h"
#include "platform/base/utf8.h"
#include "platform/xdg/process_launcher.h"
#include "platform/xdg/xdg_folders.h"

namespace platform::xdg {

namespace desktop_picture_text {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// One word of a shell command; `literal` is false when the shell would expand it.
struct Word {
    std::string text;
    bool literal = true;
};
using Command = std::vector<Word>;

// Splits a script into commands and words as the shell reads quotes, escapes, comments and
// command separators. Absent when a quote does not end.
std::optional<std::vector<Command>> shellCommands(std::string_view s) {
    // Starts with one empty command. endCommand opens a new one only when the current one has
    // words, so "a;;b" or "&&" leave no empty command between filled ones.
    std::vector<Command> commands(1);
    std::optional<Word> word;
    bool redirected = false;  // the next word is a redirection's file, no argument
    auto endWord = [&] {
        // A word ending right after a redirection operator is its file name and is dropped;
        // exchange also clears the flag for the next word.
        if (word && !std::exchange(redirected, false)) commands.back().push_back(std::move(*word));
        word.reset();
    };
    auto endCommand = [&] {
        endWord();
        redirected = false;
        if (!commands.back().empty()) commands.emplace_back();
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        // Single quotes take everything up to the next quote unchanged: '$HOME' stays literal
        // text.
        if (c == '\'') {
            const std::size_t close = s.find('\'', i + 1);
            if (close == std::string_view::npos) return std::nullopt;
            if (!word) word.emplace();
            word->text.append(s.substr(i + 1, close - i - 1));
            i = close;
        } else if (c == '"') {
            if (!word) word.emplace();
            for (++i;; ++i) {
                if (i >= s.size()) return std::nullopt;
                const char d = s[i];
                if (d == '"') break;
                if (d == '\\' && i + 1 < s.size() &&
                    (s[i + 1] == '"' || s[i + 1] == '\\' || s[i + 1] == '$' || s[i + 1] == '`' ||
                     s[i + 1] == '\n')) {
                    if (s[i + 1] != '\n') word->text += s[i + 1];
                    ++i;
                    continue;
                }
                if (d == '$' || d == '`') word->literal = false;
                word->text += d;
            }
        } else if (c == '\\') {
            if (i + 1 >= s.size()) continue;
            ++i;
            if (s[i] == '\n') continue;  // a line continues
            if (!word) word.emplace();
            word->text += s[i];
        } else if (c == '#' && !word) {
            while (i < s.size() && s[i] != '\n') ++i;
            // This branch needs no open word, so '#' inside a word, as in "a#b", stays text. A
            // comment runs to the end of its line and ends the command.
            endCommand();
        } else if (c == '<' || c == '>') {
            // A descriptor number right before the operator belongs to it.
            if (word && !word->text.empty() &&
                word->text.find_first_not_of("0123456789") == std::string::npos)
                word.reset();
            // In "2>/dev/null" the digit-only "2" is the descriptor and is dropped. Runs such as
            // ">>" or ">&" count as one operator, and the next word is the file.
            endWord();
            while (i + 1 < s.size() && (s[i + 1] == '<' || s[i + 1] == '>' || s[i + 1] == '&')) ++i;
            redirected = true;
        } else if (c == '\n' || c == ';' || c == '&' || c == '|') {
            // Newline, ';', '&' and '|' each end a command, so "a && b" and "a | b" give separate
            // commands.
            endCommand();
        } else if (isBlank(c)) {
            endWord();
        } else {
            if (!word) word.emplace();
            // Unquoted $, `, glob characters and a leading ~ mark a word the shell would change,
            // so fehbgPictures will not take it as a path.
            if (c == '$' || c == '`' || c == '*' || c == '?' || c == '[' || (c == '~' && word->text.empty()))
                word->literal = false;
            word->text += c;
        }
    }
    endCommand();
    return commands;
}

bool isFeh(const std::string& program) {
    return program == "feh" || (program.size() > 4 && program.ends_with("/feh"));
}

// feh's options that take the next word as their value.
bool takesValue(const std::string& option) {
    return option == "--image-bg" || option == "-B" || option == "--geometry" || option == "-g";
}

}  // namespace

std::optional<std::string> gvariantString(std::string_view printed) {
    std::size_t i = 0;
    while (i < printed.size() && isBlank(printed[i])) ++i;
    if (i >= printed.size() || (printed[i] != '\'' && printed[i] != '"')) return std::nullopt;
    const char quote = printed[i++];
    std::string out;
    for (;; ++i) {
        if (i >= printed.size()) return std::nullopt;
        const char c = printed[i];
        if (c == quote) break;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i >= printed.size()) return std::nullopt;
        const char e = printed[i];
        switch (e) {
            case '\\':
            case '\'':
            case '"':
                out += e;
                break;
            case 'a':
                out += '\a';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'v':
                out += '\v';
                break;
            case 'u':
            case 'U': {
                const std::size_t digits = e == 'u' ? 4 : 8;
                // There must be room for all the digits plus at least one more character. Code
                // point 0, points above 0x10FFFF and surrogates are refused.
                if (i + digits >= printed.size()) return std::nullopt;
                std::uint32_t cp = 0;
                for (std::size_t k = 1; k <= digits; ++k) {
                    const int d = hexDigit(printed[i + k]);
                    if (d < 0) return std::nullopt;
                    cp = cp * 16 + static_cast<std::uint32_t>(d);
                }
                if (cp == 0 || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return std::nullopt;
                appendUtf8(out, cp);
                i += digits;
                break;
            }
            default:
                return std::nullopt;
        }
    }
    for (++i; i < printed.size(); ++i)
        if (!isBlank(printed[i])) return std::nullopt;
    return out;
}

std::optional<std::string> addressOf(const std::string& value) {
    if (value.rfind("file://", 0) == 0) return value;
    if (!value.empty() && value[0] == '/') return fileURLWithPath(value);
    return std::nullopt;
}

std::vector<std::string> fehbgPictures(std::string_view script) {
    const auto commands = shellCommands(script);
    if (!commands) return {};
    for (const auto& command : *commands) {
        std::size_t i = 0;
        // Variable assignments and "exec" may stand before the program.
        while (i < command.size() &&
               (command[i].text == "exec" || (command[i].text.find('=') != std::string::npos &&
                                              command[i].text.find('=') > 0 && command[i].text[0] != '-')))
            ++i;
        // The first command that runs feh decides, even when it names no picture.
        if (i >= command.size() || !isFeh(command[i].text)) continue;
        std::vector<std::string> pictures;
        for (++i; i < command.size(); ++i) {
            const Word& w = command[i];
            // A lone "-" is no option. Options are skipped, and for -g, -B and their long forms
            // the next word too, so "-g 800x600" is not taken.
            if (w.text.size() > 1 && w.text[0] == '-') {
                if (takesValue(w.text)) ++i;
                continue;
            }
            // "feh --bg-fill /p/a.png $HOME/b.png" gives only /p/a.png.
            if (w.literal && !w.text.empty() && w.text[0] == '/') pictures.push_back(w.text);
        }
        return pictures;
    }
    return {};
}

}  // namespace desktop_picture_text

namespace {

// A session's desktop and where it keeps its background.
struct BackgroundSchema {
    const char* desktop;  // a name in $XDG_CURRENT_DESKTOP
    const char* schema;
    const char* pictureKey;  // an address, or MATE's path
    const char* darkKey;     // the picture of the dark style, if the desktop has one
};
// Each name of $XDG_CURRENT_DESKTOP is tried in turn. Unity shares GNOME's schema, and both
// Cinnamon spellings share one schema.
constexpr BackgroundSchema kSchemas[] = {
    {"GNOME", "org.gnome.desktop.background", "picture-uri", "picture-uri-dark"},
    {"Unity", "org.gnome.desktop.background", "picture-uri", "picture-uri-dark"},
    {"X-Cinnamon", "org.cinnamon.desktop.background", "picture-uri", nullptr},
    {"Cinnamon", "org.cinnamon.desktop.background", "picture-uri", nullptr},
    {"MATE", "org.mate.background", "picture-filename", nullptr},
};
constexpr const char* kInterfaceSchema = "org.gnome.desktop.interface";

// The first listed name the table knows wins: "ubuntu:GNOME" gives the GNOME row.
const BackgroundSchema* schemaOf(const std::string& currentDesktop) {
    for (const auto& name : colonList(currentDesktop))
        for (const auto& s : kSchemas)
            if (name == s.desktop) return &s;
    return nullptr;
}

}  // namespace

XdgDesktopPicture::Sources XdgDesktopPicture::sourcesFromEnvironment() {
    Sources s;
    if (const char* desktop = std::getenv("XDG_CURRENT_DESKTOP")) s.currentDesktop = desktop;
    s.fehbgPath = XdgFolders::fromEnvironment().home + "/.fehbg";
    s.readSetting = gsettingsReader();
    return s;
}

// A run that does not exit successfully gives absent; otherwise the output is returned as printed,
// still quoted.
XdgDesktopPicture::SettingReader XdgDesktopPicture::gsettingsReader(std::chrono::milliseconds limit) {
    return [limit](const std::string& schema, const std::string& key) -> std::optional<std::string> {
        auto run = ProcessLauncher::run({"gsettings", "get", schema, key}, limit);
        if (!run.exit.succeeded) return std::nullopt;
        return std::move(run.output);
    };
}

XdgDesktopPicture::Reading::Found XdgDesktopPicture::fromSettings(std::string& url) const {
    // Without a reader, or on a desktop not in the table, the answer is Unknown and read falls
    // back to the feh script.
    const BackgroundSchema* s = sources_.readSetting ? schemaOf(sources_.currentDesktop) : nullptr;
    if (!s) return Reading::Found::Unknown;
    auto setting = [&](const char* schema, const char* key) -> std::optional<std::string> {
        const auto printed = sources_.readSetting(schema, key);
        return printed ? desktop_picture_text::gvariantString(*printed) : std::nullopt;
    };
    // 'none' means a plain colour and gives NoPicture without reading the picture keys. An
    // unreadable option compares unequal to "none".
    if (setting(s->schema, "picture-options") == "none") return Reading::Found::NoPicture;
    std::vector<const char*> keys;
    // The dark key comes first only when color-scheme reads 'prefer-dark'; the plain key always
    // follows.
    if (s->darkKey && setting(kInterfaceSchema, "color-scheme") == "prefer-dark") keys.push_back(s->darkKey);
    keys.push_back(s->pictureKey);
    for (const char* key : keys) {
        const auto value = setting(s->schema, key);
        if (!value) continue;
        // The key is readable: an empty value is the desktop's own "no picture".
        if (value->empty() && key == s->pictureKey) return Reading::Found::NoPicture;
        // A value that is neither a file address nor an absolute path is passed over. An empty or
        // unusable dark key therefore falls through to the plain key.
        if (auto address = desktop_picture_text::addressOf(*value)) {
            url = *address;
            return Reading::Found::Picture;
        }
    }
    return Reading::Found::Unknown;
}

XdgDesktopPicture::Reading XdgDesktopPicture::read() const {
    Reading reading;
    reading.settings = fromSettings(reading.url);
    // A found picture or an explicit none skips the script. An empty path or an unreadable script
    // leaves fehbg empty.
    if (reading.settings == Reading::Found::Unknown && !sources_.fehbgPath.empty())
        if (const auto script = readFileText(sources_.fehbgPath))
            reading.fehbg = desktop_picture_text::fehbgPictures(*script);
    return reading;
}

std::optional<std::string> XdgDesktopPicture::pictureURL(const Reading& reading,
                                                         std::size_t monitorIndex) const {
    // The desktop's own "no picture" outranks feh and the last resort.
    switch (reading.settings) {
        case Reading::Found::Picture:
            return reading.url;
        case Reading::Found::NoPicture:
            return std::nullopt;
        case Reading::Found::Unknown:
            break;
    }
    const auto& pictures = reading.fehbg;
    if (!pictures.empty())
        return fileURLWithPath(pictures[monitorIndex < pictures.size() ? monitorIndex : 0]);
    if (sources_.lastResort) return sources_.lastResort();
    return std::nullopt;
}

}  // namespace platform::xdg
