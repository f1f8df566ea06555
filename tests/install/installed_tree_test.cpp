// The tree `cmake --install` makes of this build: installed into a DESTDIR once, then each
// part checked as the desktop and its tools read it (the program's own lookups, the icon
// theme's folders, desktop-file-validate, man, appstreamcli, the installed program itself).

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "platform/imaging/area_average.h"
#include "platform/imaging/image_file.h"
#include "platform/x11/x11_platform.h"
#include "platform/xdg/xdg_desktop_entries.h"
#include "platform/xdg/xdg_installation.h"
#include "tests/platform/xdg/xdg_test_support.h"

namespace platform::xdg {
namespace {

using namespace testing_support;

// What a command printed on standard output and standard error, and how it ended.
struct Ran {
    int status = -1;  // the exit status; -1 when it did not exit
    std::string out;
    std::string err;
};

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

Ran run(const std::string& command, const fs::path& scratch) {
    const fs::path errFile = scratch / "stderr";
    Ran ran;
    FILE* pipe = ::popen((command + " 2>" + quoted(errFile)).c_str(), "r");
    if (pipe == nullptr) return ran;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) ran.out.append(buf, n);
    const int status = ::pclose(pipe);
    if (WIFEXITED(status)) ran.status = WEXITSTATUS(status);
    ran.err = readFile(errFile);
    return ran;
}

bool haveTool(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The first capture of `pattern` in `text`, empty when it does not match.
std::string firstMatch(const std::string& text, const std::string& pattern) {
    std::smatch m;
    return std::regex_search(text, m, std::regex(pattern)) ? m[1].str() : std::string();
}

class InstalledTree : public testing::Test {
protected:
    // One installation for the suite, with the prefix a distribution would give it.
    static void SetUpTestSuite() {
        root_ = std::make_unique<TempFolder>();
        const std::string install = "DESTDIR=" + quoted(root_->path() / "dest") + " '" + VANTOREL_CMAKE +
                                    "' --install '" + VANTOREL_BUILD_DIR + "' --prefix /usr >/dev/null";
        installed_ = std::system(install.c_str()) == 0;
    }
    static void TearDownTestSuite() { root_.reset(); }

    void SetUp() override {
        ASSERT_TRUE(installed_) << "cmake --install of " << VANTOREL_BUILD_DIR << " failed";
    }

    static fs::path prefix() { return root_->path() / "dest/usr"; }
    static fs::path scratch() { return root_->path(); }
    static fs::path desktopFile() { return prefix() / "share/applications/vantorel.desktop"; }
    static fs::path metainfoFile() {
        return prefix() / "share/metainfo" /
               (std::string(XdgInstallation::kBundleIdentifier) + ".metainfo.xml");
    }
    static fs::path manPage() { return prefix() / "share/man/man1/vantorel.1"; }

    static std::unique_ptr<TempFolder> root_;
    static bool installed_;
};

std::unique_ptr<TempFolder> InstalledTree::root_;
bool InstalledTree::installed_ = false;

TEST_F(InstalledTree, TheProgramFindsTheResourcesInstalledBesideIt) {
    const fs::path program = prefix() / "bin/vantorel";
    ASSERT_TRUE(fs::is_regular_file(program));
    EXPECT_NE(fs::status(program).permissions() & fs::perms::owner_exec, fs::perms::none);
    const auto resources = XdgInstallation::findResources(program.string());
    ASSERT_TRUE(resources);
    EXPECT_EQ(fs::path(*resources), prefix() / "share/vantorel/resources");
    // Every file of the source tree's resources, byte for byte the same size.
    const fs::path source = fs::path(VANTOREL_TEST_DIR).parent_path() / "resources";
    int files = 0;
    for (const auto& file : fs::recursive_directory_iterator(source)) {
        if (!file.is_regular_file()) continue;
        ++files;
        const fs::path copy = fs::path(*resources) / fs::relative(file.path(), source);
        ASSERT_TRUE(fs::is_regular_file(copy)) << copy;
        EXPECT_EQ(fs::file_size(copy), file.file_size()) << copy;
    }
    EXPECT_GT(files, 0);
}

TEST_F(InstalledTree, TheDesktopEntryIsValidAndDescribesAUtility) {
    const auto entry = DesktopEntries::parse("vantorel", readFile(desktopFile()));
    ASSERT_TRUE(entry) << desktopFile();
    EXPECT_EQ(entry->icon, "vantorel");
    const std::string text = readFile(desktopFile());
    EXPECT_NE(text.find("\nCategories=Utility;"), std::string::npos) << text;
    EXPECT_FALSE(firstMatch(text, "\nGenericName=([^\n]+)").empty()) << text;
    EXPECT_FALSE(firstMatch(text, "\nKeywords=([^\n]+;)\n").empty()) << text;
    if (!haveTool("desktop-file-validate")) GTEST_SKIP() << "desktop-file-validate is not installed";
    const Ran checked = run("desktop-file-validate " + quoted(desktopFile()), scratch());
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    EXPECT_EQ(checked.out + checked.err, "");
}

// Every size the hicolor theme has a folder of application icons for, each picture of that
// size, and each a scaled copy of the whole of the program's picture: its mean colour within 2
// (of 255) of the picture's, where the mean of a quarter of the picture is 4 to 6 away.
TEST_F(InstalledTree, TheIconIsInstalledAtEverySizeOfTheTheme) {
    const ImageRef picture = readImage(fs::path(VANTOREL_TEST_DIR).parent_path() / "resources/vtr_1024.png");
    ASSERT_TRUE(picture);
    const auto mean = areaAverage(picture);
    ASSERT_TRUE(mean);
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        const fs::path file = prefix() / "share/icons/hicolor" / folder / "apps/vantorel.png";
        const ImageRef icon = readImage(file);
        ASSERT_TRUE(icon) << file;
        EXPECT_EQ(icon->width(), size) << file;
        EXPECT_EQ(icon->height(), size) << file;
        const auto iconMean = areaAverage(icon);
        ASSERT_TRUE(iconMean);
        EXPECT_NEAR(iconMean->r, mean->r, 2) << folder;
        EXPECT_NEAR(iconMean->g, mean->g, 2) << folder;
        EXPECT_NEAR(iconMean->b, mean->b, 2) << folder;
        EXPECT_NEAR(iconMean->a, mean->a, 2) << folder;
    }
    // And the program's own lookup of an entry's icon finds one there.
    EXPECT_TRUE(DesktopEntries({prefix() / "share"}).loadIcon("vantorel"));
}

TEST_F(InstalledTree, TheMetainfoIsValidAndNamesTheInstalledEntryAndVersion) {
    const std::string xml = readFile(metainfoFile());
    ASSERT_FALSE(xml.empty()) << metainfoFile();
    EXPECT_EQ(firstMatch(xml, "<id>([^<]*)</id>"), XdgInstallation::kBundleIdentifier);
    const std::string launchable = firstMatch(xml, "<launchable type=\"desktop-id\">([^<]*)</launchable>");
    EXPECT_EQ(launchable, desktopFile().filename());
    EXPECT_EQ(firstMatch(xml, "<icon type=\"stock\">([^<]*)</icon>"), "vantorel");
    EXPECT_EQ(firstMatch(xml, "<release version=\"([^\"]*)\""), x11::X11Platform::kShortVersion);
    if (!haveTool("appstreamcli")) GTEST_SKIP() << "appstreamcli is not installed";
    const Ran checked = run("appstreamcli validate --no-net " + quoted(metainfoFile()), scratch());
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
}

TEST_F(InstalledTree, TheManualPageReadsAndCoversTheProgramsOptionsAndEnvironment) {
    ASSERT_TRUE(fs::is_regular_file(manPage()));
    EXPECT_EQ(firstMatch(readFile(manPage()), "\n\\.TH VANTOREL 1 \"[^\"]*\" \"Vantorel ([^\"]*)\""),
              x11::X11Platform::kShortVersion);
    if (!haveTool("man")) GTEST_SKIP() << "man is not installed";
    const Ran page = run("MANWIDTH=80 man --warnings -l " + quoted(manPage()), scratch());
    ASSERT_EQ(page.status, 0) << page.err;
    EXPECT_EQ(firstMatch(page.err, "(.*warning.*)"), "") << page.err;
    for (const char* heading : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "ENVIRONMENT", "FILES",
                                "EXIT STATUS", "SEE ALSO", "--help", "--version"})
        EXPECT_NE(page.out.find(heading), std::string::npos) << heading;
    // Every variable the program's --help lists is described on the page too.
    const Ran help = run(quoted(prefix() / "bin/vantorel") + " --help", scratch());
    const std::string environment = help.out.substr(help.out.find("Environment:"));
    int variables = 0;
    const std::regex variable("\n  ([A-Z_]+) ");
    for (auto it = std::sregex_iterator(environment.begin(), environment.end(), variable);
         it != std::sregex_iterator(); ++it) {
        ++variables;
        EXPECT_NE(page.out.find("\n       " + (*it)[1].str()), std::string::npos) << (*it)[1].str();
    }
    EXPECT_GT(variables, 0) << help.out;
}

TEST_F(InstalledTree, TheInstalledProgramAnswersItsOptionsWithoutADisplay) {
    const std::string version = std::string("vantorel v") + x11::X11Platform::kShortVersion + " b" +
                                x11::X11Platform::kBuildVersion + "\n";
    struct Case {
        const char* args;
        int status;
        std::string out;  // the whole of standard output, or its last line when it ends "..."
        std::string err;  // a part of standard error
    };
    const std::vector<Case> cases = {
        {"--version", 0, version, ""},
        {"-V", 0, version, ""},
        {"--help", 0, "...See vantorel(1).\n", ""},
        {"-h", 0, "...See vantorel(1).\n", ""},
        {"--versions", 2, "", "vantorel: unknown argument \"--versions\" (try --help)"},
        {"", 2, "", "vantorel: no X11 display (DISPLAY is not set)"},
    };
    for (const Case& c : cases) {
        const Ran ran =
            run("env -u DISPLAY -u WAYLAND_DISPLAY " + quoted(prefix() / "bin/vantorel") + " " + c.args,
                scratch());
        EXPECT_EQ(ran.status, c.status) << c.args;
        if (c.out.starts_with("...")) {
            EXPECT_TRUE(ran.out.starts_with("usage: vantorel [--help | --version]\n")) << ran.out;
            EXPECT_TRUE(ran.out.ends_with("\n\n" + c.out.substr(3))) << ran.out;
        } else {
            EXPECT_EQ(ran.out, c.out) << c.args;
        }
        if (c.err.empty())
            EXPECT_EQ(ran.err, "") << c.args;
        else
            EXPECT_NE(ran.err.find(c.err), std::string::npos) << c.args << ": " << ran.err;
    }
}

}  // namespace
}  // namespace platform::xdg
