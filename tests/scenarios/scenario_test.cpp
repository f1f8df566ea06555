// Scenario files with the lines they must print, malformed scenarios with the message they
// must give, and the command itself.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/imaging/png_codec.h"
#include "tools/vantorel-sim/runner.h"

namespace vantorel::sim {
namespace {

namespace fs = std::filesystem;

// Each NAME.scenario in this folder is paired with NAME.expected. VANTOREL_TEST_DIR is supplied
// when the test is built.
const fs::path kScenarios = fs::path(VANTOREL_TEST_DIR) / "scenarios";
// The example lives in examples, a sibling of the tests folder.
const fs::path kExample = fs::path(VANTOREL_TEST_DIR).parent_path() / "examples" / "start.scenario";

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The pid keeps separate test processes apart, and the static counter keeps two instances within
// one process apart. Any leftover folder with the same name is removed before the folder is
// created.
class TempDir {
public:
    TempDir() {
        static int counter = 0;
        path_ = fs::temp_directory_path() /
                ("vantorel-scenario-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

struct Outcome {
    // Stays -1 unless a run stores a status.
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the scenario through the library rather than the command. Output and errors go to separate
// streams, so each can be compared byte for byte.
Outcome runFile(const fs::path& file, RunOptions options = {}) {
    std::ostringstream out, err;
    Outcome r;
    r.status = runScenarioFile(file.string(), options, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

Outcome runText(const std::string& text) {
    std::ostringstream out, err;
    Outcome r;
    // Text is run under the name bad.scenario, so every message below begins bad.scenario:LINE.
    // kScenarios is passed as the scenario's folder.
    r.status = runScenarioText(text, "bad.scenario", kScenarios.string(), RunOptions{}, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// ---- Every scenario file prints its expected lines ----

std::vector<std::string> scenarioNames() {
    // Files with other extensions, such as the .expected ones, are skipped.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(kScenarios))
        if (e.path().extension() == ".scenario") names.push_back(e.path().stem().string());
    // Sorting gives a stable order of generated tests, whatever order the directory listing
    // returns.
    std::sort(names.begin(), names.end());
    return names;
}

class ScenarioFileTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ScenarioFileTest, PrintsTheExpectedLines) {
    const fs::path scenario = kScenarios / (GetParam() + ".scenario");
    const fs::path expected = kScenarios / (GetParam() + ".expected");
    // A scenario with no .expected file fails here, instead of being compared against empty
    // output.
    ASSERT_TRUE(fs::exists(expected)) << expected;
    TempDir out;
    RunOptions options;
    // Snapshots go to a fresh folder for each run.
    options.outDir = out.path().string();
    // "# options: --times" on the first line asks for time stamps.
    std::ifstream in(scenario);
    std::string first;
    std::getline(in, first);
    options.times = first.rfind("# options:", 0) == 0 && first.find("--times") != std::string::npos;
    const Outcome r = runFile(scenario, options);
    // A passing file must run to its end with no error text, and its output must equal the
    // expected file exactly.
    EXPECT_EQ(r.status, kExitRan) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, readFile(expected));
}

// The file stem becomes the test name, so stems must contain only characters that gtest accepts in
// a name.
INSTANTIATE_TEST_SUITE_P(Files, ScenarioFileTest, ::testing::ValuesIn(scenarioNames()),
                         [](const auto& info) { return info.param; });

TEST(ScenarioRun, APanelControlThatCannotBeWorkedIsReportedAndTheRunGoesOn) {
    const Outcome r = runText(
        "screen id=1 frame=0,0,1440,900\n"
        "pointer 700,450\n"
        "at 0.2 panel press \"Quit\"\n"
        "at 0.5 statusbar\n"
        "at 1 panel press \"Nope\"\n"
        "at 1 panel toggle \"Sensivity:\"\n"
        "at 1 panel type \"Max apps:\" \"9\"\n"
        "at 1.1 panel step \"Max apps:\" -1\n"
        "at 1.2 dump static MaxApps\n"
        "end 2\n");
    EXPECT_EQ(r.status, kExitRan) << r.err;
    EXPECT_EQ(
        r.err,
        "bad.scenario:3: panel press \"Quit\": no panel of the program is open\n"
        "bad.scenario:5: panel press \"Nope\": no control labelled \"Nope\" in the front panel\n"
        "bad.scenario:6: panel toggle \"Sensivity:\": the control labelled \"Sensivity:\" is not a toggle\n"
        "bad.scenario:7: panel type \"Max apps:\" \"9\": the control labelled \"Max apps:\" is not a text "
        "field\n");
    // Only the presence of the dump line is checked; the rest of the output is not pinned here.
    EXPECT_NE(r.out.find("dump static MaxApps=3"), std::string::npos) << r.out;
}

// Two runs with time stamps must print identical output. This would fail if the stamps or the
// order of lines depended on real time.
TEST(ScenarioRun, TheSameScenarioPrintsTheSameLinesEveryTime) {
    const Outcome first = runFile(kExample, RunOptions{.times = true});
    const Outcome second = runFile(kExample, RunOptions{.times = true});
    ASSERT_EQ(first.status, kExitRan) << first.err;
    EXPECT_FALSE(first.out.empty());
    EXPECT_EQ(first.out, second.out);
}

// A 100 x 50 screen at scale 1 gives a 100 x 50 image. Pixel (15,15) lies inside the red window at
// 10,10 of size 20 x 20. Pixel (5,5) lies outside it, on the neutral grey that the simulated
// desktop shows where nothing else is.
TEST(ScenarioRun, SnapshotWritesWhatTheScreensShow) {
    TempDir out;
    const fs::path scenario = out.path() / "snap.scenario";
    std::ofstream(scenario) << "screen id=1 frame=0,0,100,50 scale=1\n"
                               "app pid=501 name=\"Finder\"\n"
                               "window id=1 pid=501 bounds=10,10,20,20 color=#ff0000\n"
                               "at 0.1 snapshot one.png\n"
                               "end 0.1\n";
    const Outcome r = runFile(scenario, RunOptions{.outDir = out.path().string()});
    ASSERT_EQ(r.status, kExitRan) << r.err;
    // The snapshot name is resolved inside outDir.
    const auto image = platform::readPng(out.path() / "one.png");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 100);
    EXPECT_EQ(image->height(), 50);
    EXPECT_EQ(image->pixel(15, 15), (platform::Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(image->pixel(5, 5), platform::sim::SimDesktop::kNeutralGrey);
}

// The picture path is relative, so it has to be read from the folder that holds pic.scenario, not
// from the working directory. The middle pixel (20,10) of the 40 x 20 screen must show the
// picture's green.
TEST(ScenarioRun, RelativePicturePathsAreTakenFromTheScenariosFolder) {
    TempDir dir;
    fs::create_directories(dir.path() / "pictures");
    platform::writePng(*platform::Image::solid(4, 4, platform::Rgba8{0, 200, 0, 255}),
                       dir.path() / "pictures" / "green.png");
    const fs::path scenario = dir.path() / "pic.scenario";
    std::ofstream(scenario) << "screen id=1 frame=0,0,40,20 scale=1\n"
                               "desktop screen=1 file=pictures/green.png\n"
                               "at 0.1 snapshot pic.png\n"
                               "end 0.1\n";
    const Outcome r = runFile(scenario, RunOptions{.outDir = dir.path().string()});
    ASSERT_EQ(r.status, kExitRan) << r.err;
    const auto image = platform::readPng(dir.path() / "pic.png");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixel(20, 10), (platform::Rgba8{0, 200, 0, 255}));
}

// ---- Malformed scenarios: exit 2, FILE:LINE: message, nothing run ----

struct Malformed {
    // Used only as the SCOPED_TRACE label.
    const char* name;
    const char* text;
    // The exact stderr text, without its final newline.
    const char* message;
};

// Each text has one fault, except "time too far": there both the at and the end exceed the limit,
// so two lines are reported. The cases cover number syntax, missing, duplicated and misspelt keys,
// times that go backwards, and ids that must name something still present at that point in the
// script.
const Malformed kMalformed[] = {
    {"unknown statement", "screen id=1 frame=0,0,10,10\nwiggle\nend 1\n",
     "bad.scenario:2: unknown statement 'wiggle'"},
    {"bad number", "screen id=1 frame=0,0,1o,10\nend 1\n",
     "bad.scenario:1: screen: bad frame '1o': expected a decimal number such as -3 or 0.5"},
    {"number in another notation", "screen id=1 frame=0,0,1e3,10\nend 1\n",
     "bad.scenario:1: screen: bad frame '1e3': expected a decimal number such as -3 or 0.5"},
    {"missing key", "screen frame=0,0,10,10\nend 1\n", "bad.scenario:1: screen: missing id=N"},
    {"unknown key", "screen id=1 frame=0,0,10,10 colour=red\nend 1\n",
     "bad.scenario:1: screen: unknown key 'colour='"},
    {"key given twice", "screen id=1 id=2 frame=0,0,10,10\nend 1\n",
     "bad.scenario:1: screen: id= is given twice"},
    {"unexpected word", "screen id=1 frame=0,0,10,10 big\nend 1\n",
     "bad.scenario:1: screen: unexpected 'big'"},
    {"at out of order", "at 2 dump front\nat 1 dump front\nend 3\n",
     "bad.scenario:2: at 1 comes before the time of an earlier at (2)"},
    {"end before the last at", "at 2 dump front\nend 1\n",
     "bad.scenario:2: end 1 comes before the time of an earlier at (2)"},
    {"negative duration", "screen id=1 frame=0,0,10,10\nat 1 move 5,5 over -1\nend 2\n",
     "bad.scenario:2: move: a negative duration '-1'"},
    {"negative time", "at -1 dump front\nend 1\n", "bad.scenario:1: a negative time '-1'"},
    {"time too far", "at 5000000 dump front\nend 5000000\n",
     "bad.scenario:1: time 5000000 is beyond 1000000 seconds\nbad.scenario:2: time 5000000 is beyond 1000000 "
     "seconds"},
    {"coordinate too far", "pointer 1,-20000000\nend 1\n",
     "bad.scenario:1: pointer: point '1,-20000000' lies beyond 10000000 points"},
    {"unknown pid", "app pid=501 name=\"Finder\"\nwindow id=1 pid=502 bounds=0,0,10,10\nend 1\n",
     "bad.scenario:2: window: no running application has pid 502"},
    {"pid of a terminated app",
     "app pid=501 name=\"Finder\"\nat 1 terminate pid=501\nat 2 front pid=501\nend 3\n",
     "bad.scenario:3: front: no running application has pid 501"},
    {"pid given twice", "app pid=501 name=\"A\"\napp pid=501 name=\"B\"\nend 1\n",
     "bad.scenario:2: app: an application with pid 501 is already running"},
    {"the program's own pid", "app pid=1000 name=\"Me\"\nend 1\n",
     "bad.scenario:1: app: pid 1000 is this program's own process"},
    {"unknown window id",
     "app pid=501 name=\"A\"\nwindow id=1 pid=501 bounds=0,0,1,1\nat 1 close id=1\nat 2 raise id=1\nend 3\n",
     "bad.scenario:4: raise: no open window has id 1"},
    {"window of a terminated app",
     "app pid=501 name=\"A\"\nwindow id=7 pid=501 bounds=0,0,1,1\nat 1 terminate pid=501\nat 1 bounds id=7 "
     "0,0,2,2\nend 2\n",
     "bad.scenario:4: bounds: no open window has id 7"},
    {"unknown screen id", "screen id=1 frame=0,0,10,10\ndesktop screen=2 solid\nend 1\n",
     "bad.scenario:2: desktop: no connected screen has id 2"},
    {"unplugged screen", "screen id=1 frame=0,0,10,10\nat 1 unplug id=1\nat 2 main-screen id=1\nend 3\n",
     "bad.scenario:3: main-screen: no connected screen has id 1"},
    {"screen id taken", "screen id=1 frame=0,0,10,10\nscreen id=1 frame=10,0,10,10\nend 1\n",
     "bad.scenario:2: screen: a connected screen already has id 1"},
    {"Space that does not exist", "spaces count=2\nat 1 space 3\nend 2\n",
     "bad.scenario:2: space: Space 3 does not exist (there are 2)"},
    {"current Space out of range", "spaces count=2 current=3\nend 1\n",
     "bad.scenario:1: spaces: current=3 is not one of the Spaces 1..2"},
    {"bad colour", "app pid=501 name=\"A\" icon=red\nend 1\n",
     "bad.scenario:1: app: bad icon colour 'red': expected a colour #rrggbb"},
    {"negative size", "screen id=1 frame=0,0,-10,10\nend 1\n",
     "bad.scenario:1: screen: a negative size in frame '0,0,-10,10'"},
    {"bad defaults type", "defaults MaxApps float 3\nend 1\n",
     "bad.scenario:1: defaults: unknown type 'float': expected double, int, bool, string or date"},
    {"bad defaults integer", "defaults MaxApps int 3.5\nend 1\n",
     "bad.scenario:1: defaults: bad int '3.5': expected a whole number"},
    {"bad Boolean", "defaults EnableRequiredAcceleration bool yes\nend 1\n",
     "bad.scenario:1: defaults: bad bool 'yes': expected true or false"},
    {"unknown Static field", "at 0 dump static Sensitivity\nend 1\n",
     "bad.scenario:1: dump: unknown field 'Sensitivity' of Static"},
    {"unknown dump", "at 0 dump everything\nend 1\n", "bad.scenario:1: dump: unknown dump 'everything'"},
    {"user action before the start", "move 1,1 over 1\nend 1\n",
     "bad.scenario:1: move: needs the running program; write it as at T move ..."},
    {"restart before the start", "restart\nend 1\n",
     "bad.scenario:1: restart: needs the running program; write it as at T restart ..."},
    {"unterminated quote", "app pid=501 name=\"Finder\nend 1\n",
     "bad.scenario:1: a quoted text that does not end"},
    {"statement after end", "end 1\ndump front\n", "bad.scenario:2: a statement after end"},
    {"no end", "screen id=1 frame=0,0,10,10\n",
     "bad.scenario:1: the scenario has no end (its last statement must be end T)"},
    {"move without over", "at 0 move 1,1 in 2\nend 3\n", "bad.scenario:1: move: expected 'over'"},
    {"bad step", "at 0 panel step \"Maximum apps\" +2\nend 1\n",
     "bad.scenario:1: panel: bad step '+2': expected +1 or -1"},
    {"snapshot name", "at 0 snapshot ../x.png\nend 1\n",
     "bad.scenario:1: snapshot: bad file name '../x.png': expected NAME.png, without folders"},
    {"bad version", "system version=14\nend 1\n",
     "bad.scenario:1: system: bad version '14': expected X.Y or X.Y.Z"},
    {"bad login-item", "login-item fail=sometimes\nend 1\n",
     "bad.scenario:1: login-item: bad fail=sometimes: expected none, register, unregister or both"},
    {"desktop with two pictures", "screen id=1 frame=0,0,10,10\ndesktop screen=1 solid none\nend 1\n",
     "bad.scenario:2: desktop: expected one of file=PATH, solid, none, unreadable"},
};

// Every case exits kExitMalformed with exactly its message and prints nothing on stdout, which
// shows that nothing runs once parsing fails.
TEST(MalformedScenario, IsRefusedWithTheLineAndNothingRuns) {
    for (const auto& c : kMalformed) {
        SCOPED_TRACE(c.name);
        const Outcome r = runText(c.text);
        EXPECT_EQ(r.status, kExitMalformed);
        EXPECT_EQ(r.err, std::string(c.message) + "\n");
        EXPECT_EQ(r.out, "");
    }
}

TEST(MalformedScenario, EveryMalformedLineIsReported) {
    const Outcome r = runText("wiggle\nscreen id=x frame=0,0,1,1\nat 0 dump front\nend 1\n");
    EXPECT_EQ(r.status, kExitMalformed);
    EXPECT_EQ(r.err,
              "bad.scenario:1: unknown statement 'wiggle'\n"
              "bad.scenario:2: screen: bad screen id 'x': expected a whole number\n");
    EXPECT_EQ(r.out, "");
}

// ---- The command ----

struct CommandResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the built binary through the shell, with stdout and stderr redirected to files in a
// temporary folder. arguments are pasted in unquoted, so they must contain no spaces or shell
// characters. An end by signal instead of an exit gives status -1.
CommandResult command(const std::string& arguments) {
    TempDir dir;
    const fs::path out = dir.path() / "out", err = dir.path() / "err";
    const std::string line =
        std::string(VANTOREL_SIM_BINARY) + " " + arguments + " >" + out.string() + " 2>" + err.string();
    const int raw = std::system(line.c_str());
    CommandResult r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    // Both files are read before dir leaves scope and removes them.
    r.out = readFile(out);
    r.err = readFile(err);
    return r;
}

TEST(Command, RunsTheExampleAsTheLibraryDoes) {
    const CommandResult c = command("--times " + kExample.string());
    EXPECT_EQ(c.status, 0) << c.err;
    // The command's stdout with --times equals the library's output for the same file.
    EXPECT_EQ(c.out, runFile(kExample, RunOptions{.times = true}).out);
}

TEST(Command, AMalformedFileExitsTwoNamingTheLine) {
    TempDir dir;
    const fs::path bad = dir.path() / "bad.scenario";
    std::ofstream(bad) << "# nothing wrong here\n\nscreen id=1 frame=0,0,10,10 scale=zero\nend 1\n";
    const CommandResult c = command(bad.string());
    EXPECT_EQ(c.status, 2);
    EXPECT_EQ(c.err,
              bad.string() + ":3: screen: bad scale 'zero': expected a decimal number such as -3 or 0.5\n");
    EXPECT_EQ(c.out, "");
}

TEST(Command, UsageErrors) {
    // No arguments, an unknown option and a file that cannot be read all exit 2, the same status
    // as a malformed scenario.
    EXPECT_EQ(command("").status, 2);
    EXPECT_EQ(command("--frobnicate " + kExample.string()).status, 2);
    const CommandResult missing = command("/nonexistent/x.scenario");
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "/nonexistent/x.scenario: cannot read the scenario file\n");
}

}  // namespace
}  // namespace vantorel::sim
