// The window card: title wrapping, its rectangle in the scene, its picture and its label.

#include "src/scene/window_plane.h"

#include <gtest/gtest.h>

#include "platform/scenegraph/text.h"
#include "tests/scene/strip_fixture.h"

namespace vantorel::testing_scene {
namespace {

TEST(WrapText, BreaksAfterTheFirstBreakCharacterFromTheNthCharacterOn) {
    struct Case {
        const char* text;
        int n;
        const char* wrapped;
    };
    const Case cases[] = {
        {"Finder ", 8, "Finder "},
        {"Finder ", 7, "Finder \n"},
        {"abcdefghi jklm", 10, "abcdefghi \njklm"},
        // Hyphens as the 5th and 11th characters: only the second one breaks.
        {"abcd-fghij-lmno", 10, "abcd-fghij-\nlmno"},
        // 40 letters without break characters: cut after n + 7 letters each line.
        {"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN", 10, "abcdefghijklmnopq\nrstuvwxyzABCDEFGH\nIJKLMN"},
        // Below one character a line the text is not broken.
        {"a b c d", 0, "a b c d"},
        {"a b c d", -3, "a b c d"},
        {"", 5, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowPlane::wrapText(c.text, c.n), c.wrapped) << c.text << " / " << c.n;
}

// The same rules over characters, not bytes: no line feed ever lands inside a character.
TEST(WrapText, CountsAndBreaksCharactersNotBytes) {
    const auto repeat = [](const std::string& c, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += c;
        return out;
    };
    struct Case {
        const char* what;
        std::string text;
        int n;
        std::string wrapped;
    };
    const std::string e = "\u00e9";          // two bytes
    const std::string ring = "a\u030a";      // a letter and a combining ring: one character
    const std::string smile = "\U0001F600";  // four bytes
    const Case cases[] = {
        {"40 two-byte letters", repeat(e, 40), 10,
         repeat(e, 17) + "\n" + repeat(e, 17) + "\n" + repeat(e, 6)},
        {"a combining mark stays with its letter", repeat(ring, 20), 10,
         repeat(ring, 17) + "\n" + repeat(ring, 3)},
        {"the tenth character a space", repeat(smile, 9) + " " + smile, 10, repeat(smile, 9) + " \n" + smile},
        {"short enough", repeat(e, 9), 10, repeat(e, 9)},
    };
    for (const auto& c : cases) EXPECT_EQ(WindowPlane::wrapText(c.text, c.n), c.wrapped) << c.what;
}

class WindowPlaneTest : public StripFixture {};

TEST_F(WindowPlaneTest, TheRectangleSumsThePositionsUpToTheRoot) {
    auto record = app(501, "Finder", 1);
    auto card = std::make_shared<WindowPlane>(nullptr, window(record, 1, 800, 600), *view);
    card->geometry->width = 0.2;
    card->geometry->height = 0.1;
    auto group = platform::Node::make();
    auto strip = platform::Node::make();
    card->node->position = {0.2, 0, 0.4};
    group->position = {0, 0.5, 3};
    strip->position = {-1, 0, 0.001};
    group->addChildNode(card->node);
    strip->addChildNode(group);
    const auto r = card->worldRect();
    EXPECT_NEAR(r.midX(), -0.8, 1e-12);
    EXPECT_NEAR(r.midY(), 0.5, 1e-12);
    EXPECT_NEAR(r.width(), 0.2, 1e-12);
    EXPECT_NEAR(r.height(), 0.1, 1e-12);
}

TEST_F(WindowPlaneTest, SnapshotsOf16384PixelsOrWiderAreNotShown) {
    auto record = app(501, "Finder", 1);
    for (const int width : {16383, 16384}) {
        auto win = window(record, width, 800, 600);
        win->lastPreview = platform::Image::solid(width, 1, {1, 2, 3, 255});
        WindowPlane card(nullptr, win, *view);
        card.updatePreview();
        const auto material = card.geometry->firstMaterial();
        EXPECT_EQ(material->diffuse.image() == win->lastPreview, width == 16383) << width;
        EXPECT_EQ(material->multiply.image() == win->lastPreview, width == 16383) << width;
        if (width == 16383) {
            EXPECT_EQ(material->multiply.intensity, 0.6);
        }
    }
}

TEST_F(WindowPlaneTest, AWindowInUseKeepsItsRestingGlowAfterItStopsBeingInUse) {
    auto win = window(app(501, "Finder", 1), 1, 800, 600);
    WindowPlane card(nullptr, win, *view);
    card.updatePreview();
    EXPECT_EQ(card.minAlpha, 0);
    win->inUsing = true;
    card.updatePreview();
    win->inUsing = false;
    card.updatePreview();
    EXPECT_EQ(card.minAlpha, 1);
}

TEST_F(WindowPlaneTest, TheLabelSitsInTheLowerLeftCornerAtItsScale) {
    auto record = app(501, "Finder", 1);
    struct Case {
        bool icon;
        double scale;
        const char* text;
    };
    for (const Case c : {Case{false, 0.01, "Finder: Window 1"}, Case{true, 0.0075, "Finder "}}) {
        auto win = window(record, 1, 800, 600);
        win->appTitle = "Finder";
        win->isFakeWin = c.icon;
        WindowPlane card(nullptr, win, *view);
        card.geometry->width = 0.42;
        card.geometry->height = 0.3;
        card.updateTitle();
        if (!card.textNode) GTEST_SKIP() << "no title font installed";
        EXPECT_NEAR(card.textNode->position.x, -0.21 + 0.015, 1e-12);
        EXPECT_NEAR(card.textNode->position.y, -0.15 + 0.01, 1e-12);
        EXPECT_EQ(card.textNode->scale.x, c.scale);
        const auto* text = dynamic_cast<const platform::Text*>(card.textNode->geometry.get());
        ASSERT_TRUE(text);
        EXPECT_EQ(text->string(), c.text);
        // The plate spans the label from its baseline up, with the margin around it.
        ASSERT_EQ(card.textNode->childNodes().size(), 1u);
        const double m = 5.0 / 1000 * 100 * d->scaleCapture;
        EXPECT_NEAR(card.textNode->childNodes()[0]->position.y, m + text->textHeight() / 2, 1e-12);
        // A new title replaces the old label.
        card.updateTitle();
        EXPECT_EQ(card.node->childNodes().size(), 1u);
    }
}

// A card 420 points wide has lines of 52 characters: of a title with blanks as its 51st and
// 52nd characters, only the 52nd breaks (51 would break after the first, 53 after neither).
TEST_F(WindowPlaneTest, A420PointCardWrapsItsTitleAt52Characters) {
    auto win = window(app(501, "Finder", 1), 1, 800, 600);
    win->appTitle = "Finder";
    win->winTitle = std::string(42, 'w') + "  tail";  // "Finder: " and 42 letters: 50 characters
    WindowPlane card(nullptr, win, *view);
    card.geometry->width = 0.42;
    card.geometry->height = 0.3;
    card.updateTitle();
    if (!card.textNode) GTEST_SKIP() << "no title font installed";
    const auto* text = dynamic_cast<const platform::Text*>(card.textNode->geometry.get());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->string(), "Finder: " + std::string(42, 'w') + "  \ntail");
}

}  // namespace
}  // namespace vantorel::testing_scene
