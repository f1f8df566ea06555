/*
 * Parses scenario text line by line into a Scenario of timed and untimed steps, collecting a
 * located message for each bad line instead of stopping at the first. Each line is split into
 * words, an optional at T prefix is checked against earlier times, and the rest goes through Args,
 * which hands out key=value pairs, bare flags and positional words once each and rejects
 * leftovers. Parser keeps a World of the screens, applications, windows and Spaces that earlier
 * lines created, so naming one that does not exist yet, or no longer, fails at parse time. A
 * scenario is returned only when no line failed and the text ends with end T.
 */
#include "tools/vantorel-sim/scenario_parser.h"

#include <filesystem>
#include <map>
#include <set>

#include "src/engine/display_fields.h"
#include "tools/vantorel-sim/scenario_words.h"
#include "tools/vantorel-sim/static_fields.h"

namespace vantorel::sim {

namespace {

using platform::sim::SimDesktop;

// Kept apart from ScenarioError so statement() can pass an unknown name through without prefixing
// it with that same name.
class UnknownStatement : public ScenarioError {
public:
    using ScenarioError::ScenarioError;
};

// The words of one statement after its name: key=value pairs in any order, bare flags and
// positional words. Each is taken once; what is left over is an error.
class Args {
public:
    // A key given twice is rejected up front, so value() can take the first match knowing it is
    // the only one.
    Args(std::string name, std::vector<Word> words) : name_(std::move(name)), words_(std::move(words)) {
        used_.assign(words_.size(), false);
        std::set<std::string> keys;
        for (const auto& w : words_)
            if (w.hasKey && !keys.insert(w.key).second) fail(w.key + "= is given twice");
    }

    // Every check of a statement reports through this throw; statement() then prefixes the message
    // with the statement's name, so "the frame has no area" reads "screen: the frame has no area".
    [[noreturn]] void fail(const std::string& message) const { throw ScenarioError(message); }

    // Takes the key's word and marks it used; nullopt when the key is absent or was already taken.
    std::optional<std::string> value(const std::string& key) {
        for (std::size_t i = 0; i < words_.size(); ++i) {
            if (!used_[i] && words_[i].hasKey && words_[i].key == key) {
                used_[i] = true;
                return words_[i].text;
            }
        }
        return std::nullopt;
    }
    // form is the expected shape shown in the message: required("id", "N") fails with "missing
    // id=N".
    std::string required(const std::string& key, const std::string& form) {
        auto v = value(key);
        if (!v) fail("missing " + key + "=" + form);
        return *v;
    }
    // Only a bare unquoted word matches, so a quoted "none" stays a positional word. flag() and
    // next() draw from the same unused words, so a branch that tests its flags first keeps them
    // from being read as positions.
    bool flag(const std::string& name) {
        for (std::size_t i = 0; i < words_.size(); ++i) {
            if (!used_[i] && !words_[i].hasKey && !words_[i].quoted && words_[i].text == name) {
                used_[i] = true;
                return true;
            }
        }
        return false;
    }
    // The next positional word (not key=value), in order.
    std::optional<Word> next() {
        // Positional words include quoted ones; each call takes the leftmost unused word without a
        // key, wherever key=value pairs sit between them.
        for (std::size_t i = 0; i < words_.size(); ++i) {
            if (!used_[i] && !words_[i].hasKey) {
                used_[i] = true;
                return words_[i];
            }
        }
        return std::nullopt;
    }
    Word nextRequired(const std::string& what) {
        auto w = next();
        if (!w) fail("missing " + what);
        return *w;
    }
    std::string nextText(const std::string& what) { return nextRequired(what).text; }
    // Takes the next positional word and demands it be exactly the bare, unquoted expected word; a
    // quoted "over" fails.
    void keyword(const std::string& expected) {
        const auto w = next();
        if (!w || w->quoted || w->text != expected) fail("expected '" + expected + "'");
    }
    // Meant to run after a statement's branch has read all it knows; only the first unread word is
    // reported, a leftover key as an unknown key, anything else as unexpected.
    void finish() const {
        for (std::size_t i = 0; i < words_.size(); ++i) {
            if (used_[i]) continue;
            if (words_[i].hasKey) fail("unknown key '" + words_[i].key + "='");
            fail("unexpected '" + words_[i].written() + "'");
        }
    }

private:
    std::string name_;
    std::vector<Word> words_;
    // used_[i] turns true once words_[i] has been handed out; it has the same length as words_.
    std::vector<bool> used_;
};

// What the statements have set up so far, in the order they run.
struct World {
    std::set<std::uint32_t> screens;
    // Starts with the program's own pid, so statements may name it as a running application; app
    // and terminate reject it with their own message.
    std::set<std::int32_t> apps{SimDesktop::kProgramPid};
    // Each open window's id mapped to its application's pid; terminate drops every window of a
    // pid, close drops one.
    std::map<std::uint32_t, std::int32_t> windows;  // id -> pid
    // Set by spaces; space N and window space= are checked against it.
    int spaceCount = 1;
    int currentSpace = 1;
};

// Holds state from line to line, lastAt_ and world_, so each parseScenario call makes a new one.
class Parser {
public:
    Parser(const std::string& fileName, const std::string& baseDirectory)
        : fileName_(fileName), baseDirectory_(baseDirectory) {}

    ParseResult parse(std::string_view text) {
        ParseResult result;
        // Steps are collected even when some lines fail, but the scenario is handed out only if
        // none did.
        Scenario scenario;
        scenario.fileName = fileName_;
        int lineNumber = 0;
        std::size_t pos = 0;
        bool ended = false;
        while (pos <= text.size()) {
            const std::size_t eol = text.find('\n', pos);
            const std::string_view line =
                text.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
            ++lineNumber;
            // Past the last line pos becomes size+1, which ends the loop after this pass.
            pos = eol == std::string_view::npos ? text.size() + 1 : eol + 1;
            // A ScenarioError anywhere below becomes one message for this line and parsing goes
            // on, so a single pass reports all bad lines.
            try {
                std::vector<Word> words = splitWords(line);
                // Lines with no words are skipped, even after end.
                if (words.empty()) continue;
                if (ended) throw ScenarioError("a statement after end");
                // end T closes the scenario; any later line with words is an error.
                if (isWord(words[0], "end")) {
                    ended = true;
                    scenario.endLine = lineNumber;
                    scenario.end = parseEnd(words);
                    continue;
                }
                // Without at, the step is untimed, set-up before the program starts.
                std::optional<platform::Duration> at;
                if (isWord(words[0], "at")) {
                    // at needs both a time and a statement after it, as in at 2.5 click.
                    if (words.size() < 2) throw ScenarioError("at: missing the time");
                    if (words.size() < 3) throw ScenarioError("at: missing the statement");
                    at = parseTime(words[1].text);
                    // Times may repeat but not go back: at 2 after at 3 fails, while a second at 3
                    // is accepted.
                    if (lastAt_ && *at < *lastAt_)
                        throw ScenarioError("at " + words[1].text +
                                            " comes before the time of an earlier at (" +
                                            platform::formatNumber(platform::toSeconds(*lastAt_)) + ")");
                    lastAt_ = at;
                    // Drops at and its time so the statement starts with its name.
                    words.erase(words.begin(), words.begin() + 2);
                }
                // timed tells the statement whether the program is running at that point.
                Statement s = statement(std::move(words), at.has_value());
                scenario.steps.push_back(Step{lineNumber, at, std::move(s)});
            } catch (const ScenarioError& e) {
                // A message reads like scene.txt:12: screen: missing id=N.
                result.errors.push_back(fileName_ + ":" + std::to_string(lineNumber) + ": " + e.what());
            }
        }
        if (!ended) {
            // The line after the last one is where end is missing.
            const int last = text.empty() || text.back() == '\n' ? lineNumber - 1 : lineNumber;
            result.errors.push_back(fileName_ + ":" + std::to_string(last) +
                                    ": the scenario has no end (its last statement must be end T)");
        }
        if (result.errors.empty()) result.scenario = std::move(scenario);
        return result;
    }

private:
    // Times up to about eleven days: enough for any scenario, and far from overflowing the clock.
    static platform::Duration parseTime(const std::string& text) {
        const double seconds = parseNonNegative(text, "time");
        if (seconds > 1e6) throw ScenarioError("time " + text + " is beyond 1000000 seconds");
        return platform::fromSeconds(seconds);
    }

    // A key=value or quoted word never counts, so a quoted "end" is not the end statement.
    static bool isWord(const Word& w, std::string_view text) {
        return !w.hasKey && !w.quoted && w.text == text;
    }

    // Exactly two words, end and its time; the end may equal the last at time but not precede it.
    platform::Duration parseEnd(const std::vector<Word>& words) {
        if (words.size() < 2) throw ScenarioError("end: missing the time");
        if (words.size() > 2) throw ScenarioError("end: unexpected '" + words[2].written() + "'");
        const auto end = parseTime(words[1].text);
        if (lastAt_ && end < *lastAt_)
            throw ScenarioError("end " + words[1].text + " comes before the time of an earlier at (" +
                                platform::formatNumber(platform::toSeconds(*lastAt_)) + ")");
        return end;
    }

    Statement statement(std::vector<Word> words, bool timed) {
        // The name must be a bare word, so a line beginning with key=1 or a quoted word fails
        // here.
        const Word head = words.front();
        if (head.hasKey || head.quoted)
            throw ScenarioError("a statement must begin with its name, not '" + head.written() + "'");
        const std::string name = head.text;
        words.erase(words.begin());
        // finish() runs after dispatch, so leftover words are caught only once the branch has
        // taken everything it reads.
        try {
            Args a(name, std::move(words));
            Statement s = dispatch(name, a, timed);
            a.finish();
            return s;
        } catch (const UnknownStatement&) {
            throw;
        } catch (const ScenarioError& e) {
            throw ScenarioError(name + ": " + e.what());
        }
    }

    static void needsRunningProgram(const std::string& name, bool timed) {
        // Untimed steps are the set-up before the program starts, so restart and the user's input
        // must carry at T.
        if (!timed) throw ScenarioError("needs the running program; write it as at T " + name + " ...");
    }

    // Checks against World, what earlier lines set up, rather than any running desktop.
    void requireScreen(Args& a, std::uint32_t id) {
        if (!world_.screens.count(id)) a.fail("no connected screen has id " + std::to_string(id));
    }
    void requireApp(Args& a, std::int32_t pid) {
        if (!world_.apps.count(pid)) a.fail("no running application has pid " + std::to_string(pid));
    }
    void requireWindow(Args& a, std::uint32_t id) {
        if (!world_.windows.count(id)) a.fail("no open window has id " + std::to_string(id));
    }
    void requireSpace(Args& a, int space) {
        if (space < 1 || space > world_.spaceCount)
            a.fail("Space " + std::to_string(space) + " does not exist (there are " +
                   std::to_string(world_.spaceCount) + ")");
    }
    // Bounds the value to plus or minus 1000000 so the cast to int cannot overflow.
    static int smallInt(Args& a, const std::string& text, const std::string& what) {
        const std::int64_t v = parseInteger(text, what);
        if (v < -1000000 || v > 1000000) a.fail(what + " " + text + " is out of range");
        return static_cast<int>(v);
    }

    // Each branch parses its statement, checks it against World, updates World where it creates or
    // removes something, and returns it; a name with no branch throws UnknownStatement.
    Statement dispatch(const std::string& name, Args& a, bool timed) {
        // ---- Desktop ----
        if (name == "screen") {
            stmt::Screen s;
            s.setup.id = parseId(a.required("id", "N"), "screen id");
            s.setup.frame = parseRect(a.required("frame", "x,y,w,h"), "frame");
            if (s.setup.frame.isEmpty()) a.fail("the frame has no area");
            if (auto v = a.value("scale")) {
                s.setup.scale = parseNumber(*v, "scale");
                // The negated form also rejects NaN; accepted scales lie above 0 and up to 16.
                if (!(s.setup.scale > 0) || s.setup.scale > 16)
                    a.fail("scale " + *v + " is not between 0 and 16");
            }
            s.setup.name = a.value("name");
            if (auto v = a.value("visible")) s.setup.visibleFrame = parseRect(*v, "visible frame");
            s.setup.noNumber = a.flag("nonumber");
            s.setup.noColorSpace = a.flag("nocolorspace");
            // The id goes into World only after this branch's other checks passed, so a screen
            // rejected by one of them leaves its id free.
            if (!world_.screens.insert(s.setup.id).second)
                a.fail("a connected screen already has id " + std::to_string(s.setup.id));
            return s;
        }
        if (name == "unplug") {
            stmt::Unplug s{parseId(a.required("id", "N"), "screen id")};
            requireScreen(a, s.id);
            // Later lines naming this id fail until a screen with it is added again.
            world_.screens.erase(s.id);
            return s;
        }
        if (name == "main-screen") {
            stmt::MainScreen s;
            // none clears the main screen; otherwise id= must name a connected screen.
            if (!a.flag("none")) {
                s.id = parseId(a.required("id", "N (or none)"), "screen id");
                requireScreen(a, *s.id);
            }
            return s;
        }
        if (name == "menubar") {
            stmt::MenuBar s;
            // none means no menu bar; otherwise height= is required.
            if (!a.flag("none")) s.height = parseNonNegative(a.required("height", "H (or none)"), "height");
            return s;
        }
        if (name == "system") {
            const std::string v = a.required("version", "X.Y");
            platform::OperatingSystemVersion version;
            int* parts[] = {&version.major, &version.minor, &version.patch};
            std::size_t start = 0;
            int count = 0;
            for (;;) {
                const std::size_t dot = v.find('.', start);
                const std::string part =
                    v.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
                if (count == 3 || part.empty() || part.find_first_not_of("0123456789") != std::string::npos ||
                    part.size() > 4)
                    a.fail("bad version '" + v + "': expected X.Y or X.Y.Z");
                *parts[count++] = std::stoi(part);
                if (dot == std::string::npos) break;
                start = dot + 1;
            }
            if (count < 2) a.fail("bad version '" + v + "': expected X.Y or X.Y.Z");
            return stmt::System{version};
        }
        if (name == "permission") {
            // With both flags given, granted wins here and finish() then rejects the leftover
            // denied.
            if (a.flag("granted")) return stmt::Permission{true};
            if (a.flag("denied")) return stmt::Permission{false};
            // fail never returns, so this branch cannot fall through to the next statement.
            a.fail("expected granted or denied");
        }
        if (name == "spaces") {
            stmt::Spaces s;
            // Replaces the Space count later lines are checked against; current defaults to 1 and
            // must lie in 1..count, so count=3 current=4 fails.
            s.count = smallInt(a, a.required("count", "N"), "count");
            if (s.count < 1) a.fail("count must be at least 1");
            if (auto v = a.value("current")) s.current = smallInt(a, *v, "current");
            if (s.current < 1 || s.current > s.count)
                a.fail("current=" + std::to_string(s.current) + " is not one of the Spaces 1.." +
                       std::to_string(s.count));
            world_.spaceCount = s.count;
            world_.currentSpace = s.current;
            return s;
        }
        if (name == "space") {
            stmt::Space s{smallInt(a, a.nextText("the Space number"), "Space")};
            requireSpace(a, s.space);
            // Switches World's current Space after checking the number exists.
            world_.currentSpace = s.space;
            return s;
        }
        if (name == "desktop") {
            stmt::Desktop s;
            s.screen = parseId(a.required("screen", "N"), "screen id");
            requireScreen(a, s.screen);
            using Kind = platform::sim::DesktopPicture::Kind;
            // kinds counts the picture forms given; exactly one is accepted, so file=a.png
            // together with solid fails.
            int kinds = 0;
            if (auto v = a.value("file")) {
                if (v->empty()) a.fail("file= needs a path");
                std::filesystem::path p(*v);
                // A relative path is joined to the scenario's folder and normalised, so
                // pics/../a.png under /s becomes /s/a.png.
                if (p.is_relative()) p = std::filesystem::path(baseDirectory_) / p;
                s.picture = {Kind::File, p.lexically_normal().string()};
                ++kinds;
            }
            for (const auto& [flag, kind] : {std::pair{"solid", Kind::Solid}, std::pair{"none", Kind::None},
                                             std::pair{"unreadable", Kind::Unreadable}}) {
                if (!a.flag(flag)) continue;
                s.picture.kind = kind;
                ++kinds;
            }
            if (kinds != 1) a.fail("expected one of file=PATH, solid, none, unreadable");
            return s;
        }
        if (name == "defaults") {
            stmt::Defaults s;
            // Three positional words in this order: key, type, value, as in defaults Speed double
            // 1.5.
            s.key = a.nextText("the key");
            const Word type = a.nextRequired("the type (double, int, bool, string or date)");
            const Word value = a.nextRequired("the value");
            if (type.text == "double") {
                s.value = platform::Value(parseNumber(value.text, "double"));
            } else if (type.text == "int") {
                s.value = platform::Value(parseInteger(value.text, "int"));
            } else if (type.text == "bool") {
                // Only the exact words true and false are accepted as a bool.
                if (value.text != "true" && value.text != "false")
                    a.fail("bad bool '" + value.text + "': expected true or false");
                s.value = platform::Value(value.text == "true");
            } else if (type.text == "string") {
                s.value = platform::Value(value.text);
            } else if (type.text == "date") {
                s.value = platform::Value(platform::Date{parseNumber(value.text, "date")});
            } else {
                a.fail("unknown type '" + type.text + "': expected double, int, bool, string or date");
            }
            return s;
        }
        if (name == "login-item") {
            using F = platform::sim::LoginItemFailure;
            const std::string v = a.required("fail", "none|register|unregister|both");
            static const std::map<std::string, F> kinds = {{"none", F::None},
                                                           {"register", F::Register},
                                                           {"unregister", F::Unregister},
                                                           {"both", F::Both}};
            // Any fail= word outside the four listed is rejected.
            const auto it = kinds.find(v);
            if (it == kinds.end()) a.fail("bad fail=" + v + ": expected none, register, unregister or both");
            return stmt::LoginItem{it->second};
        }
        if (name == "restart") {
            needsRunningProgram(name, timed);
            return stmt::Restart{};
        }

        // ---- Applications and windows ----
        if (name == "app") {
            stmt::App s;
            // pid= and name= are required; bundle= is optional.
            s.setup.pid = parsePid(a.required("pid", "P"));
            s.setup.name = a.required("name", "\"...\"");
            s.setup.bundleId = a.value("bundle");
            // icon=none leaves the application without an icon colour; with no icon= a colour is
            // picked by pid, so pid 501 takes palette[501 % 6], the fourth entry.
            if (auto v = a.value("icon")) {
                if (*v != "none") s.setup.icon = parseColor(*v, "icon colour");
            } else {
                static constexpr platform::sim::Rgb palette[] = {{0x1e, 0x88, 0xe5}, {0xe5, 0x39, 0x35},
                                                                 {0x43, 0xa0, 0x47}, {0xfb, 0x8c, 0x00},
                                                                 {0x8e, 0x24, 0xaa}, {0x00, 0x89, 0x7b}};
                s.setup.icon = palette[static_cast<std::size_t>(s.setup.pid) % 6];
            }
            // Tested before the insert, since World already holds the program's pid and would
            // otherwise give the "already running" message.
            if (s.setup.pid == SimDesktop::kProgramPid) a.fail("pid 1000 is this program's own process");
            if (!world_.apps.insert(s.setup.pid).second)
                a.fail("an application with pid " + std::to_string(s.setup.pid) + " is already running");
            return s;
        }
        if (name == "terminate") {
            stmt::Terminate s{parsePid(a.required("pid", "P"))};
            if (s.pid == SimDesktop::kProgramPid) a.fail("pid 1000 is this program's own process");
            requireApp(a, s.pid);
            world_.apps.erase(s.pid);
            // The ended application's windows go too, so a later close, raise or bounds of one of
            // them fails.
            std::erase_if(world_.windows, [&](const auto& w) { return w.second == s.pid; });
            return s;
        }
        // front and activate are two names for the same statement.
        if (name == "front" || name == "activate") {
            stmt::Front s{parsePid(a.required("pid", "P"))};
            requireApp(a, s.pid);
            return s;
        }
        if (name == "window") {
            stmt::Window s;
            auto& w = s.setup;
            w.id = parseId(a.required("id", "N"), "window id");
            w.pid = parsePid(a.required("pid", "P"));
            w.bounds = parseRect(a.required("bounds", "X,Y,W,H"), "bounds");
            w.title = a.value("title");
            w.noTitle = a.flag("notitle");
            // title= and notitle exclude each other, as do owner= and noowner below.
            if (w.title && w.noTitle) a.fail("title= and notitle together");
            w.owner = a.value("owner");
            w.noOwner = a.flag("noowner");
            if (w.owner && w.noOwner) a.fail("owner= and noowner together");
            if (auto v = a.value("layer")) w.layer = smallInt(a, *v, "layer");
            // space= takes all, or a Space number checked against the current count.
            if (auto v = a.value("space")) {
                if (*v == "all") {
                    w.allSpaces = true;
                } else {
                    w.space = smallInt(a, *v, "Space");
                    requireSpace(a, *w.space);
                }
            }
            if (auto v = a.value("color")) w.color = parseColor(*v, "colour");
            w.offscreen = a.flag("offscreen");
            // The owning pid must be running and the id free; only then is the window recorded
            // under its pid.
            requireApp(a, w.pid);
            if (world_.windows.count(w.id))
                a.fail("a window with id " + std::to_string(w.id) + " is already open");
            world_.windows[w.id] = w.pid;
            return s;
        }
        if (name == "close" || name == "raise") {
            const std::uint32_t id = parseId(a.required("id", "N"), "window id");
            requireWindow(a, id);
            // Both need an open window; only close frees its id.
            if (name == "close") {
                world_.windows.erase(id);
                return stmt::Close{id};
            }
            return stmt::Raise{id};
        }
        if (name == "bounds") {
            stmt::Bounds s;
            s.id = parseId(a.required("id", "N"), "window id");
            // The id is a key but the bounds a positional word: bounds id=3 0,0,100,80.
            s.bounds = parseRect(a.nextText("the bounds X,Y,W,H"), "bounds");
            requireWindow(a, s.id);
            return s;
        }

        // ---- The user ----
        if (name == "pointer") return stmt::PointerAt{parsePoint(a.nextText("the point x,y"), "point")};
        // Unlike pointer, these need the running program: move 100,200 over 0.5 or push 10,-5 over
        // 0.25, with the duration capped at 86400 seconds.
        if (name == "move" || name == "push") {
            needsRunningProgram(name, timed);
            stmt::Move s;
            s.relative = name == "push";
            s.point = parsePoint(a.nextText(s.relative ? "the displacement dx,dy" : "the point x,y"),
                                 s.relative ? "displacement" : "point");
            a.keyword("over");
            s.seconds = parseNonNegative(a.nextText("the duration"), "duration");
            if (s.seconds > 24 * 3600) a.fail("the duration is longer than a day");
            return s;
        }
        if (name == "down" || name == "up" || name == "click") {
            needsRunningProgram(name, timed);
            using K = stmt::Button::Kind;
            return stmt::Button{name == "down" ? K::Down : name == "up" ? K::Up : K::Click};
        }
        if (name == "statusbar") {
            needsRunningProgram(name, timed);
            return stmt::StatusBar{};
        }
        if (name == "panel") {
            needsRunningProgram(name, timed);
            using A = stmt::Panel::Action;
            stmt::Panel s;
            const std::string action = a.nextText("the action (toggle, slide, step, press, type or close)");
            // close takes nothing more; the other actions need the control's label, then slide a
            // number, step +1 or -1, and type a text.
            if (action == "close") {
                s.action = A::Close;
                return s;
            }
            static const std::map<std::string, A> actions = {{"toggle", A::Toggle},
                                                             {"slide", A::Slide},
                                                             {"step", A::Step},
                                                             {"press", A::Press},
                                                             {"type", A::Type}};
            const auto it = actions.find(action);
            if (it == actions.end()) a.fail("unknown action '" + action + "'");
            s.action = it->second;
            s.label = a.nextText("the control's label");
            if (s.action == A::Slide) s.number = parseNumber(a.nextText("the value"), "value");
            if (s.action == A::Step) {
                const std::string step = a.nextText("+1 or -1");
                // Only the exact words +1 and -1, so step 1 fails.
                if (step != "+1" && step != "-1") a.fail("bad step '" + step + "': expected +1 or -1");
                s.number = step == "+1" ? 1 : -1;
            }
            if (s.action == A::Type) s.text = a.nextText("the text");
            return s;
        }

        // ---- Looking ----
        if (name == "dump") return dump(a);
        if (name == "snapshot") {
            const std::string file = a.nextText("the file name NAME.png");
            // A non-empty name ending .png with no folder and no leading dot: a.png passes, while
            // .png, .hidden.png and dir/a.png fail.
            if (file.size() < 5 || file.substr(file.size() - 4) != ".png" ||
                file.find('/') != std::string::npos || file[0] == '.')
                a.fail("bad file name '" + file + "': expected NAME.png, without folders");
            return stmt::Snapshot{file};
        }
        throw UnknownStatement("unknown statement '" + name + "'");
    }

    Statement dump(Args& a) {
        // The first positional word picks what to dump; dumps without fields take no further
        // words, and finish() rejects any.
        const std::string what = a.nextText("what to dump");
        if (what == "static") {
            stmt::DumpStatic s;
            // Every remaining positional word is taken as a field and must be one Static knows;
            // with none, savedSettingNames() is used.
            while (auto w = a.next()) {
                if (!findStaticField(w->text)) a.fail("unknown field '" + w->text + "' of Static");
                s.fields.push_back(w->text);
            }
            if (s.fields.empty()) s.fields = savedSettingNames();
            return s;
        }
        if (what == "defaults") return stmt::DumpDefaults{};
        if (what == "windows") return stmt::DumpWindows{};
        if (what == "front") return stmt::DumpFront{};
        if (what == "warps") return stmt::DumpWarps{};
        if (what == "pointer") return stmt::DumpPointer{};
        if (what == "screens") return stmt::DumpScreens{};
        if (what == "running") return stmt::DumpRunning{};
        if (what == "desktop") return stmt::DumpDesktop{};
        if (what == "system") return stmt::DumpSystem{};
        if (what == "display") {
            stmt::DumpDisplay s;
            s.id = displayNumber(a);
            // Every remaining positional word must be a known display field; with none, the
            // default list below is used.
            while (auto w = a.next()) {
                if (!isDisplayField(w->text)) a.fail("unknown field '" + w->text + "' of a display");
                s.fields.push_back(w->text);
            }
            if (s.fields.empty())
                s.fields = {"side", "sideToClose", "aboveBy", "aboveByPixels", "windowHidden"};
            return s;
        }
        if (what == "apps") return stmt::DumpApps{displayNumber(a)};
        if (what == "camera") return stmt::DumpCamera{};
        if (what == "statusbar") return stmt::DumpStatusBar{};
        if (what == "strip") return stmt::DumpStrip{};
        // fail never returns, so no value is needed after it.
        a.fail("unknown dump '" + what + "'");
    }

    // Parsed as a 64-bit integer so negative and too-large numbers are caught before the cast;
    // accepted ids run from 0 to 4294967295.
    std::uint32_t displayNumber(Args& a) {
        const std::string n = a.nextText("the display number");
        const std::int64_t id = parseInteger(n, "display number");
        if (id < 0 || id > 0xffffffffLL) a.fail("display number " + n + " is out of range");
        return static_cast<std::uint32_t>(id);
    }

    std::string fileName_;
    std::string baseDirectory_;
    std::optional<platform::Duration> lastAt_;
    World world_;
};

}  // namespace

ParseResult parseScenario(std::string_view text, const std::string& fileName,
                          const std::string& baseDirectory) {
    // A new Parser per call, so no World or at time carries over from an earlier scenario.
    return Parser(fileName, baseDirectory).parse(text);
}

}  // namespace vantorel::sim
