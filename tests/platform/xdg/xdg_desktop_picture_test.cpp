/*
 * Tests the desktop-picture lookup in three layers. First come the text helpers: one reads a value
 * as gsettings prints a GVariant string, one turns a settings value into a file address, and one
 * pulls picture paths out of a feh restore script without running it. Then XdgDesktopPicture is
 * fed a fake settings reader and a .fehbg in a temporary folder, to check which keys each desktop
 * is asked for and the fallback from settings to .fehbg to a last-resort source. Last, the real
 * gsettings reader is run against a private compiled schema store.
 */
#include "platform/xdg/xdg_desktop_picture.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/xdg/process_launcher.h"
#include "tests/platform/xdg/xdg_test_support.h"

namespace platform::xdg {
namespace {

using namespace testing_support;
using namespace desktop_picture_text;

// Each case pairs what gsettings prints with the expected text, or nullopt where the output is not
// exactly one well-formed string literal; blanks around it and a trailing newline are expected to
// be ignored.
TEST(XdgDesktopPictureText, GVariantStringsAsGSettingsPrintsThem) {
    struct Case {
        const char* printed;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"'file:///usr/share/backgrounds/My%20Picture.jpg'\n",
         "file:///usr/share/backgrounds/My%20Picture.jpg"},
        // A text holding a single quote is printed in double quotes.
        {"\"file:///home/me/it's mine.png\"\n", "file:///home/me/it's mine.png"},
        {"'both \\' and \" quotes'", "both ' and \" quotes"},
        {"\"both ' and \\\" quotes\"", "both ' and \" quotes"},
        {"'back\\\\slash \\t tab \\n line'", "back\\slash \t tab \n line"},
        {"'\\u00e9t\\u00e9 \\U0001f600'", "\xc3\xa9t\xc3\xa9 \xf0\x9f\x98\x80"},
        {"''\n", ""},
        {"  'zoom'  \n", "zoom"},
        // Not one string.
        {"'unterminated\n", std::nullopt},
        {"'one' 'two'", std::nullopt},
        {"@ms nothing", std::nullopt},
        {"true", std::nullopt},
        {"'bad \\q escape'", std::nullopt},
        {"'\\u12'", std::nullopt},
        {"'\\ud800'", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printed);
        // Comparing optionals checks the rejections as well as the decoded texts.
        EXPECT_EQ(gvariantString(c.printed), c.text);
    }
}

TEST(XdgDesktopPictureText, ASettingsValueBecomesAFileAddress) {
    struct Case {
        const char* value;
        std::optional<std::string> address;
    };
    const Case cases[] = {
        // An address stays as it is: its escapes are not escaped twice.
        {"file:///usr/share/backgrounds/My%20Picture.jpg", "file:///usr/share/backgrounds/My%20Picture.jpg"},
        {"file://localhost/pics/a.png", "file://localhost/pics/a.png"},
        // MATE keeps a path.
        {"/usr/share/backgrounds/mate/My Picture #1.png",
         "file:///usr/share/backgrounds/mate/My%20Picture%20%231.png"},
        {"", std::nullopt},
        {"relative/picture.png", std::nullopt},
        {"https://example.org/picture.png", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(addressOf(c.value), c.address);
    }
}

// fehbgPictures is expected to read literal shell words only: quotes, backslash escapes, continued
// lines, comments, assignments, redirections and option values are understood, and only absolute
// paths given to a feh command are kept. Words the shell would expand are dropped, though
// '$literal' in single quotes stays. An unterminated quote yields no pictures at all.
TEST(XdgDesktopPictureText, TheFehRestoreScriptIsReadNotRun) {
    struct Case {
        const char* name;
        const char* script;
        std::vector<std::string> pictures;
    };
    const Case cases[] = {
        {"as feh writes it",
         "#!/bin/sh\nfeh --no-fehbg --bg-scale '/home/me/Pictures/My Wall.jpg' \n",
         {"/home/me/Pictures/My Wall.jpg"}},
        {"one picture per monitor",
         "#!/bin/sh\nfeh --no-fehbg --bg-fill '/a/left.png' '/b/right one.png' \n",
         {"/a/left.png", "/b/right one.png"}},
        {"an option with a value",
         "#!/bin/sh\nfeh --no-fehbg --bg-center --image-bg '#101010' '/pics/centre.jpg' \n",
         {"/pics/centre.jpg"}},
        {"a quote inside the name", "feh --bg-max '/pics/it'\\''s here.jpg'\n", {"/pics/it's here.jpg"}},
        {"double quotes and escapes",
         "feh --bg-tile \"/pics/say \\\"hi\\\" \\\\ 100%.png\"\n",
         {"/pics/say \"hi\" \\ 100%.png"}},
        {"a full path and a continued line",
         "exec /usr/bin/feh --no-fehbg \\\n  --bg-scale /pics/plain.jpg\n",
         {"/pics/plain.jpg"}},
        {"an assignment before feh", "DISPLAY=:0 feh --bg-scale '/pics/x.jpg'\n", {"/pics/x.jpg"}},
        {"comments and other commands",
         "# feh --bg-scale '/not/this.jpg'\nxsetroot -solid black; feh --bg-scale '/pics/this.jpg' # "
         "'/nor/this'\n",
         {"/pics/this.jpg"}},
        // What the shell would have to expand is not guessed at.
        {"expansions",
         "feh --bg-scale \"$HOME/a.jpg\" ~/b.jpg /pics/*.jpg `pick` '/pics/$literal.jpg'\n",
         {"/pics/$literal.jpg"}},
        {"redirections",
         "feh --bg-scale '/pics/a.jpg' >/dev/null 2> /tmp/log < /dev/null 2>&1 '/pics/b.jpg'\n",
         {"/pics/a.jpg", "/pics/b.jpg"}},
        {"a relative path", "feh --bg-scale pics/a.jpg\n", {}},
        {"an unterminated quote", "feh --bg-scale '/pics/a.jpg\n", {}},
        {"no feh command", "#!/bin/sh\nnitrogen --restore\n", {}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fehbgPictures(c.script), c.pictures);
    }
}

// A desktop with these GSettings values (as gsettings prints them) and this .fehbg.
class XdgDesktopPictureTest : public ::testing::Test {
protected:
    // readSetting records every schema and key asked for in asked_ before the lookup, so a test
    // can check which keys were read; a pair missing from settings_ reads as nullopt, as an
    // uninstalled schema would.
    XdgDesktopPicture::Sources sources(const std::string& desktop) {
        XdgDesktopPicture::Sources s;
        s.currentDesktop = desktop;
        s.fehbgPath = tmp_ / ".fehbg";
        s.readSetting = [this](const std::string& schema,
                               const std::string& key) -> std::optional<std::string> {
            asked_.push_back(schema + " " + key);
            const auto it = settings_.find(schema + " " + key);
            if (it == settings_.end()) return std::nullopt;
            return it->second;
        };
        return s;
    }
    // monitor picks among the pictures of a .fehbg that names one per monitor; 0 is the first.
    std::optional<std::string> picture(const std::string& desktop, std::size_t monitor = 0) {
        return XdgDesktopPicture(sources(desktop)).pictureURL(monitor);
    }

    TempFolder tmp_;
    // Keyed by "schema key", with values exactly as gsettings prints them, quotes and newline
    // included.
    std::map<std::string, std::string> settings_;
    std::vector<std::string> asked_;
};

// "ubuntu:GNOME" is expected to read like "GNOME", so a colon-separated desktop list is matched by
// its parts.
TEST_F(XdgDesktopPictureTest, EachDesktopIsAskedForItsOwnKeys) {
    settings_ = {{"org.gnome.desktop.background picture-uri", "'file:///gnome/Light%20One.jpg'\n"},
                 {"org.gnome.desktop.background picture-uri-dark", "'file:///gnome/dark.jpg'\n"},
                 {"org.gnome.desktop.background picture-options", "'zoom'\n"},
                 {"org.gnome.desktop.interface color-scheme", "'default'\n"},
                 {"org.cinnamon.desktop.background picture-uri", "\"file:///cinnamon/it's.jpg\"\n"},
                 {"org.mate.background picture-filename", "'/mate/My Picture.png'\n"}};
    EXPECT_EQ(picture("GNOME"), "file:///gnome/Light%20One.jpg");
    EXPECT_EQ(picture("ubuntu:GNOME"), "file:///gnome/Light%20One.jpg");
    EXPECT_EQ(picture("X-Cinnamon"), "file:///cinnamon/it's.jpg");
    EXPECT_EQ(picture("MATE"), "file:///mate/My%20Picture.png");
    // With color-scheme 'prefer-dark' the picture-uri-dark key is used; once it is empty, the
    // light picture-uri is shown again.
    settings_["org.gnome.desktop.interface color-scheme"] = "'prefer-dark'\n";
    EXPECT_EQ(picture("GNOME"), "file:///gnome/dark.jpg");
    // Without a dark picture, the dark style shows the light one.
    settings_["org.gnome.desktop.background picture-uri-dark"] = "''\n";
    EXPECT_EQ(picture("GNOME"), "file:///gnome/Light%20One.jpg");

    // A desktop that keeps its background elsewhere is not asked about GNOME's, which
    // would only name GNOME's default.
    asked_.clear();
    // No .fehbg exists here, so XFCE and an empty desktop name get nothing, and asked_ stays empty
    // because no key was read for them.
    EXPECT_EQ(picture("XFCE"), std::nullopt);
    EXPECT_EQ(picture(""), std::nullopt);
    EXPECT_TRUE(asked_.empty());
}

// picture-options 'none' or an empty MATE filename is expected to mean no picture, even though the
// .fehbg names one.
TEST_F(XdgDesktopPictureTest, ABackgroundWithoutAPictureIsNone) {
    writeFile(tmp_ / ".fehbg", "feh --bg-scale '/pics/feh.jpg'\n");
    settings_ = {{"org.gnome.desktop.background picture-uri", "'file:///gnome/a.jpg'\n"},
                 {"org.gnome.desktop.background picture-options", "'none'\n"},
                 {"org.mate.background picture-filename", "''\n"}};
    EXPECT_EQ(picture("GNOME"), std::nullopt);
    EXPECT_EQ(picture("MATE"), std::nullopt);
}

// settings_ is empty, so every read fails and the .fehbg is used. Monitor 1 gets the second
// picture, and monitor 2, beyond the two listed, gets the first.
TEST_F(XdgDesktopPictureTest, UnreadableSettingsFallBackToFehAndThenToTheLastResort) {
    // The schema is not installed (or gsettings is not there): nothing reads.
    writeFile(tmp_ / ".fehbg",
              "#!/bin/sh\nfeh --no-fehbg --bg-fill '/pics/left one.png' '/pics/right.png' \n");
    EXPECT_EQ(picture("GNOME"), "file:///pics/left%20one.png");
    EXPECT_EQ(picture("i3", 1), "file:///pics/right.png");
    EXPECT_EQ(picture("i3", 2), "file:///pics/left%20one.png");
    // A value of another kind is no picture either.
    settings_ = {{"org.gnome.desktop.background picture-uri", "'resource:///org/gnome/a.jpg'\n"}};
    EXPECT_EQ(picture("GNOME"), "file:///pics/left%20one.png");

    fs::remove(tmp_ / ".fehbg");
    EXPECT_EQ(picture("GNOME"), std::nullopt);
    // lastResort supplies the address once both the settings and the .fehbg give nothing.
    auto withRoot = sources("i3");
    withRoot.lastResort = [] { return std::optional<std::string>("file:///cache/root.png"); };
    EXPECT_EQ(XdgDesktopPicture(withRoot).pictureURL(), "file:///cache/root.png");
}

// Runs the real gsettings against a compiled schema that holds only the keys read here.
// GSETTINGS_SCHEMA_DIR points at it, the keyfile backend keeps values under a private
// XDG_CONFIG_HOME, and XDG_DATA_DIRS names a missing folder so no system schema is found.
TEST(XdgDesktopPictureGSettings, TheGsettingsCommandReadsWhatTheDesktopSaved) {
    // A private settings store: a compiled copy of the keys the desktop keeps, and GLib's
    // key-file backend under a configuration folder of the test's own.
    TempFolder tmp;
    writeFile(tmp / "schemas/test.gschema.xml", R"(<schemalist>
  <enum id="test.options"><value nick="none" value="0"/><value nick="zoom" value="1"/></enum>
  <schema id="org.gnome.desktop.background" path="/org/gnome/desktop/background/">
    <key name="picture-uri" type="s"><default>''</default></key>
    <key name="picture-uri-dark" type="s"><default>''</default></key>
    <key name="picture-options" enum="test.options"><default>'zoom'</default></key>
  </schema>
  <schema id="org.gnome.desktop.interface" path="/org/gnome/desktop/interface/">
    <key name="color-scheme" type="s"><default>'default'</default></key>
  </schema>
</schemalist>
)");
    const auto compiled =
        ProcessLauncher::run({"glib-compile-schemas", tmp / "schemas"}, std::chrono::seconds(20));
    ASSERT_TRUE(compiled.exit.succeeded)
        << "glib-compile-schemas (scripts/deps.sh installs it): " << compiled.exit.failure
        << compiled.errorOutput;
    ScopedEnv schemas("GSETTINGS_SCHEMA_DIR", tmp / "schemas");
    ScopedEnv backend("GSETTINGS_BACKEND", std::string("keyfile"));
    ScopedEnv config("XDG_CONFIG_HOME", tmp / "config");
    ScopedEnv data("XDG_DATA_DIRS", tmp / "no-data");
    // The address holds a single quote, so gsettings prints it in double quotes, taking that
    // branch of gvariantString.
    const std::string uri = "file:///home/me/it's%20my%20picture.jpg";
    const auto set = ProcessLauncher::run(
        {"gsettings", "set", "org.gnome.desktop.background", "picture-uri", uri}, std::chrono::seconds(20));
    ASSERT_TRUE(set.exit.succeeded) << set.exit.failure << set.errorOutput;

    XdgDesktopPicture::Sources s;
    s.currentDesktop = "GNOME";
    // The gsettingsReader reader must give back the value just stored by gsettings set, decoded
    // and unchanged.
    s.readSetting = XdgDesktopPicture::gsettingsReader(std::chrono::seconds(20));
    EXPECT_EQ(XdgDesktopPicture(s).pictureURL(), uri);
    // A schema that is not installed reads as nothing.
    EXPECT_EQ(s.readSetting("org.mate.background", "picture-filename"), std::nullopt);
}

}  // namespace
}  // namespace platform::xdg
