#include "platform/xdg/xdg_autostart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/xdg/process_launcher.h"
#include "platform/xdg/xdg_opening.h"
#include "tests/platform/xdg/xdg_test_support.h"

namespace platform::xdg {
namespace {

using namespace testing_support;

// The Exec line split into the program's arguments as a launcher does: the file's string
// escapes undone (\s \n \t \r \\), the line split at blanks outside double quotes, inside
// them \" \` \$ \\ undone, then the field code %% read as a literal %. Any other field code
// or a stray backslash fails the split, so the entry must not need them.
std::optional<std::vector<std::string>> splitExec(const std::string& raw) {
    std::string line;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\') {
            line += raw[i];
            continue;
        }
        if (++i >= raw.size()) return std::nullopt;
        switch (raw[i]) {
            case 's':
                line += ' ';
                break;
            case 'n':
                line += '\n';
                break;
            case 't':
                line += '\t';
                break;
            case 'r':
                line += '\r';
                break;
            case '\\':
                line += '\\';
                break;
            default:
                return std::nullopt;
        }
    }
    std::vector<std::string> args;
    std::optional<std::string> arg;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ') {
            if (arg) args.push_back(*arg);
            arg.reset();
        } else if (c == '"') {
            if (!arg) arg.emplace();
            for (++i;; ++i) {
                if (i >= line.size()) return std::nullopt;
                if (line[i] == '"') break;
                if (line[i] == '\\') {
                    if (++i >= line.size()) return std::nullopt;
                    const char e = line[i];
                    if (e != '"' && e != '`' && e != '$' && e != '\\') return std::nullopt;
                }
                *arg += line[i];
            }
        } else {
            if (!arg) arg.emplace();
            *arg += c;
        }
    }
    if (arg) args.push_back(*arg);
    for (auto& a : args) {
        std::string expanded;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (a[i] != '%') {
                expanded += a[i];
                continue;
            }
            if (i + 1 >= a.size() || a[i + 1] != '%') return std::nullopt;
            expanded += '%';
            ++i;
        }
        a = expanded;
    }
    return args;
}

std::vector<std::string> entriesOf(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Program paths that a shell, a quoting rule or a field code could misread.
const char* const kAwkwardNames[] = {
    "plain",
    "with blank",
    "with \"double\" and 'single' quotes",
    "100% sure %f %u",
    "cost $HOME `id` \\ back",
    "tab\tand\nline end",
    "semi;colon & pipe | <> ~ * ? # ( )",
    "Ünïcødé ✓",
};

class XdgAutostartTest : public ::testing::Test {
protected:
    std::string autostart() const { return tmp_ / "config/autostart"; }
    TempFolder tmp_;
};

TEST_F(XdgAutostartTest, TheExecLineGivesBackExactlyTheProgramsPath) {
    for (const char* name : kAwkwardNames) {
        SCOPED_TRACE(name);
        const std::string program = tmp_ / (std::string("My \"Apps\" 50% $x/") + name + "/vantorel");
        XdgAutostart service(autostart(), program);
        std::string error;
        ASSERT_TRUE(service.registerApp(&error)) << error;
        const std::string text = readFile(service.entryPath());
        const auto exec = desktop_entry::rawValue(text, "Exec");
        ASSERT_TRUE(exec) << text;
        // Nothing of the path can end the line or the entry.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4) << text;
        EXPECT_EQ(splitExec(*exec), std::vector<std::string>{program}) << *exec;
        EXPECT_TRUE(service.isRegistered());
    }
}

TEST_F(XdgAutostartTest, TheSplitArgumentsStartThatProgramAndNothingElse) {
    // The program really lives at the awkward path; running what the entry says starts it.
    const std::string program = tmp_ / "dir with \"quote\" 100% $HOME `touch pwned`/run me";
    const std::string marker = tmp_ / "marker";
    writeProgram(program, "printf '%s' \"$#\" > '" + marker + "'");
    XdgAutostart service(autostart(), program);
    std::string error;
    ASSERT_TRUE(service.registerApp(&error)) << error;
    const auto args = splitExec(*desktop_entry::rawValue(readFile(service.entryPath()), "Exec"));
    ASSERT_TRUE(args);
    const auto run = ProcessLauncher::run(*args, std::chrono::seconds(10));
    ASSERT_TRUE(run.exit.succeeded) << run.exit.failure;
    EXPECT_EQ(readFile(marker), "0");  // started with no arguments
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists(tmp_ / "pwned"));
}

TEST_F(XdgAutostartTest, GLibsLauncherStartsTheProgramTheEntryNames) {
    // GLib's own reading of the entry (gio launch), for a path with blanks, quotes, "$",
    // backticks and backslashes.
    ASSERT_TRUE(findProgram("gio")) << "gio is installed by scripts/deps.sh";
    const std::string program = tmp_ / "a \"b\" 'c' $d `e` \\f/vantorel";
    const std::string marker = tmp_ / "launched";
    writeProgram(program, "printf '%s' \"$0\" > '" + marker + "'");
    XdgAutostart service(autostart(), program);
    std::string error;
    ASSERT_TRUE(service.registerApp(&error)) << error;
    const auto run = ProcessLauncher::run({"gio", "launch", service.entryPath()}, std::chrono::seconds(20));
    ASSERT_TRUE(run.exit.succeeded) << run.exit.failure << run.errorOutput;
    ASSERT_TRUE(waitUntil([&] { return fs::exists(marker) && !readFile(marker).empty(); }));
    EXPECT_EQ(readFile(marker), program);
}

TEST_F(XdgAutostartTest, RegisteringReplacesTheEntryAtomicallyAndLeavesNoTemporaryFile) {
    XdgAutostart old(autostart(), "/opt/old place/vantorel");
    std::string error;
    ASSERT_TRUE(old.registerApp(&error)) << error;
    XdgAutostart service(autostart(), "/usr/local/bin/vantorel");
    EXPECT_FALSE(service.isRegistered());  // the entry names another program
    ASSERT_TRUE(service.registerApp(&error)) << error;
    ASSERT_TRUE(service.registerApp(&error)) << error;
    EXPECT_EQ(entriesOf(autostart()), std::vector<std::string>{"vantorel.desktop"});
    EXPECT_EQ(readFile(service.entryPath()),
              "[Desktop Entry]\nType=Application\nName=Vantorel\nExec=\"/usr/local/bin/vantorel\"\n");
    EXPECT_TRUE(service.isRegistered());
    EXPECT_FALSE(old.isRegistered());
}

TEST_F(XdgAutostartTest, UnregisteringRemovesTheEntryAndIsQuietWhenThereIsNone) {
    XdgAutostart service(autostart(), "/usr/bin/vantorel");
    std::string error;
    EXPECT_TRUE(service.unregisterApp(&error)) << error;
    ASSERT_TRUE(service.registerApp(&error)) << error;
    ASSERT_TRUE(service.unregisterApp(&error)) << error;
    EXPECT_FALSE(fs::exists(service.entryPath()));
    EXPECT_FALSE(service.isRegistered());
    EXPECT_TRUE(entriesOf(autostart()).empty());
}

TEST_F(XdgAutostartTest, ASystemEntryIsHiddenRatherThanLeftToStartTheProgram) {
    XdgFolders folders;
    folders.configHome = tmp_ / "config";
    folders.configDirs = {tmp_ / "etc/site", tmp_ / "etc/xdg"};
    XdgAutostart service = XdgAutostart::inFolders(folders, "/usr/bin/vantorel");
    EXPECT_EQ(service.entryPath(), autostart() + "/vantorel.desktop");
    writeFile(tmp_ / "etc/xdg/autostart/vantorel.desktop",
              *desktop_entry::autostartEntry("/usr/bin/vantorel", nullptr));
    EXPECT_TRUE(service.isRegistered());  // the system's entry starts it
    std::string error;
    ASSERT_TRUE(service.unregisterApp(&error)) << error;
    EXPECT_EQ(desktop_entry::rawValue(readFile(service.entryPath()), "Hidden"), "true");
    EXPECT_FALSE(service.isRegistered());
    ASSERT_TRUE(service.registerApp(&error)) << error;
    EXPECT_TRUE(service.isRegistered());
}

TEST_F(XdgAutostartTest, FailuresComeBackWithTheirReason) {
    // A folder that cannot be made: its would-be parent is a plain file (this holds even
    // for the superuser, whom permission bits do not stop).
    writeFile(tmp_ / "blocker", "x");
    XdgAutostart blocked(tmp_ / "blocker/autostart", "/usr/bin/vantorel");
    std::string error;
    EXPECT_FALSE(blocked.registerApp(&error));
    EXPECT_NE(error.find("'" + blocked.entryPath() + "'"), std::string::npos) << error;
    EXPECT_NE(error.find("Not a directory"), std::string::npos) << error;
    EXPECT_EQ(readFile(tmp_ / "blocker"), "x");

    // An entry that cannot be removed: a folder stands in its place.
    XdgAutostart service(autostart(), "/usr/bin/vantorel");
    fs::create_directories(fs::path(service.entryPath()) / "inside");
    error.clear();
    EXPECT_FALSE(service.unregisterApp(&error));
    EXPECT_NE(error.find("cannot remove the autostart entry '" + service.entryPath() + "'"),
              std::string::npos)
        << error;

    // A program whose place is not known.
    for (const char* unknown : {"", "bin/vantorel"}) {
        XdgAutostart relative(tmp_ / "other", unknown);
        error.clear();
        EXPECT_FALSE(relative.registerApp(&error));
        EXPECT_NE(error.find("is not an absolute path"), std::string::npos) << error;
    }

    // A path no desktop entry can hold.
    XdgAutostart notText(tmp_ / "other", std::string("/opt/\xff\xfe/vantorel"));
    error.clear();
    EXPECT_FALSE(notText.registerApp(&error));
    EXPECT_NE(error.find("not UTF-8"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(tmp_ / "other/vantorel.desktop"));
}

}  // namespace
}  // namespace platform::xdg
