/*
 * Tests X11Clipboard against a live X session, where the program's own connection holds CLIPBOARD
 * while the suite's probe connection and xclip act as other clients. Helpers either convert the
 * selection from the probe or run xclip on a second thread, and in both cases the test thread
 * keeps dispatching the program's pending events so requests reaching its connection get handled.
 * Each test sets text, then checks ownership, the forms served, and what string() reads back.
 * SetUp redirects logged lines into lines_, and TearDown frees the clipboard before its connection
 * and restores the old sink.
 */
#include "platform/x11/desktop/x11_clipboard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "platform/base/output.h"
#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/connection/x11_reply.h"
#include "tests/platform/x11/x11_suite.h"

namespace vantorel::testing {
namespace {

using platform::x11::X11Clipboard;
using platform::x11::X11Connection;
using platform::x11::XcbPtr;

struct ClipboardTag {
    // A 640x480 display with no window manager.
    static X11Session::Options options() {
        return X11Session::Options{.width = 640, .height = 480, .windowManager = false};
    }
};

// What another client got when it converted the selection.
struct Converted {
    xcb_atom_t type = XCB_ATOM_NONE;
    int format = 0;
    std::string bytes;
};

class X11ClipboardTest : public X11Suite<ClipboardTag> {
protected:
    void SetUp() override {
        X11Suite<ClipboardTag>::SetUp();
        if (IsSkipped()) return;
        // Runs after the base setup, which may already have skipped; xclip is needed both to paste
        // and to copy as another client.
        if (!X11Session::installed("xclip")) GTEST_SKIP() << "not installed: xclip";
        program_ = std::make_unique<X11Connection>(session().display().c_str());
        clipboard_ = std::make_unique<X11Clipboard>(*program_);
        // Every line the program logs lands in lines_; the previous sink is kept in old_ so
        // TearDown can put it back.
        old_ = platform::setLineSink([this](std::string_view line) { lines_.emplace_back(line); });
    }
    void TearDown() override {
        // The clipboard was built on *program_, so it goes first.
        clipboard_.reset();
        program_.reset();
        // Each spawned xclip keeps serving the selection until it is ended here.
        for (const pid_t pid : clients_) session().end(pid);
        if (!file_.empty()) std::remove(file_.c_str());
        platform::setLineSink(old_);
    }

    X11Connection& program() { return *program_; }
    X11Clipboard& clipboard() { return *clipboard_; }
    X11Connection& probe() { return session().probe(); }
    xcb_atom_t atom(const char* name) { return probe().atom(name); }

    // Runs a command on the display while the program's connection is served, as its run
    // loop would serve it.
    std::optional<std::string> runServed(const std::vector<std::string>& argv) {
        // The command runs on another thread while this one polls every 2 ms and dispatches the
        // program's pending events, so the command is not left waiting on a connection nobody
        // reads.
        auto done = std::async(std::launch::async, [&] { return session().run(argv); });
        while (done.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready)
            program().dispatchPending();
        return done.get();
    }
    std::optional<std::string> xclipOut(const char* target) {
        return runServed({"xclip", "-o", "-selection", "clipboard", "-t", target});
    }

    // The probe converts CLIPBOARD to `target` while the program serves it.
    std::optional<Converted> convert(xcb_atom_t target) {
        xcb_connection_t* c = probe().xcb();
        // A 1x1 InputOnly window serves only as the requestor; the owner writes the converted data
        // into `property` on it.
        const xcb_window_t w = xcb_generate_id(c);
        xcb_create_window(c, 0, w, probe().root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t property = atom("VANTOREL_TEST_PROPERTY");
        xcb_convert_selection(c, w, atom("CLIPBOARD"), target, property, XCB_CURRENT_TIME);
        xcb_flush(c);
        std::optional<xcb_atom_t> answered;
        // Dispatching the program's events lets it answer; the probe's queue is then drained for a
        // SelectionNotify addressed to w. Masking with 0x7f clears the bit set on events delivered
        // by SendEvent.
        X11Session::waitFor([&] {
            program().dispatchPending();
            while (XcbPtr<xcb_generic_event_t> e{xcb_poll_for_event(c)}) {
                if ((e->response_type & 0x7f) != XCB_SELECTION_NOTIFY) continue;
                const auto& n = reinterpret_cast<const xcb_selection_notify_event_t&>(*e);
                if (n.requestor == w) answered = n.property;
            }
            return answered.has_value();
        });
        std::optional<Converted> out;
        // A property of NONE is a refusal, so convert returns nothing both for a refusal and for
        // no answer.
        if (answered && *answered != XCB_ATOM_NONE) {
            XcbPtr<xcb_get_property_reply_t> r(xcb_get_property_reply(
                c, xcb_get_property(c, 1, w, property, XCB_ATOM_ANY, 0, 1 << 20), nullptr));
            if (r) {
                const auto* data = static_cast<const char*>(xcb_get_property_value(r.get()));
                const auto length = static_cast<std::size_t>(xcb_get_property_value_length(r.get()));
                out = Converted{r->type, r->format, std::string(data, length)};
            }
        }
        xcb_destroy_window(c, w);
        xcb_flush(c);
        return out;
    }

    xcb_window_t owner() {
        xcb_connection_t* c = probe().xcb();
        XcbPtr<xcb_get_selection_owner_reply_t> r(
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom("CLIPBOARD")), nullptr));
        // A failed request reads as no owner.
        return r ? r->owner : xcb_window_t{XCB_WINDOW_NONE};
    }

    // Another client, xclip, takes the selection with `text` and serves it until it loses it.
    void anotherClientCopies(const std::string& text) {
        // The process id keeps concurrent runs from sharing a file; TearDown removes it.
        file_ = "/tmp/vantorel-clipboard-" + std::to_string(::getpid()) + ".txt";
        if (FILE* f = std::fopen(file_.c_str(), "wb")) {
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
        // The pid is kept so TearDown can end this client.
        clients_.push_back(session().spawn({"xclip", "-quiet", "-selection", "clipboard", "-i", file_}));
    }

    // The program's own connection, separate from the probe that plays the other clients.
    std::unique_ptr<X11Connection> program_;
    std::unique_ptr<X11Clipboard> clipboard_;
    std::vector<pid_t> clients_;
    std::string file_;
    std::vector<std::string> lines_;
    platform::LineSink old_;
};

// Whoever pastes gets the text as UTF8_STRING or as STRING, and TARGETS lists both.
TEST_F(X11ClipboardTest, ServesTheTextToOtherClientsInEveryForm) {
    const std::string command = "osascript -e 'tell application \"System Events\"'";
    ASSERT_TRUE(clipboard().setString(command));
    // Setting the text makes the clipboard's own window the selection owner.
    EXPECT_EQ(owner(), clipboard().window());
    EXPECT_EQ(xclipOut("UTF8_STRING"), command);
    EXPECT_EQ(xclipOut("STRING"), command);

    const auto targets = convert(atom("TARGETS"));
    ASSERT_TRUE(targets);
    EXPECT_EQ(targets->type, XCB_ATOM_ATOM);
    ASSERT_EQ(targets->format, 32);
    // TARGETS comes back in format 32, so the bytes are read as atoms four at a time; the
    // comparison also fixes their order.
    std::vector<xcb_atom_t> listed(targets->bytes.size() / 4);
    std::memcpy(listed.data(), targets->bytes.data(), listed.size() * 4);
    EXPECT_EQ(listed, (std::vector<xcb_atom_t>{atom("TARGETS"), atom("UTF8_STRING"), XCB_ATOM_STRING}));

    const auto utf8 = convert(atom("UTF8_STRING"));
    ASSERT_TRUE(utf8);
    EXPECT_EQ(utf8->type, atom("UTF8_STRING"));
    EXPECT_EQ(utf8->bytes, command);
    // Anything else is refused.
    EXPECT_FALSE(convert(atom("image/png")));
    // The refused request leaves the program's text as it was.
    EXPECT_EQ(clipboard().string(), command);
}

// Text beyond ASCII: UTF-8 as it is; STRING in Latin-1, refused when a character has no
// Latin-1 form.
TEST_F(X11ClipboardTest, NonAsciiTextKeepsItsCharacters) {
    struct Case {
        std::string text;
        std::optional<std::string> latin1;
    };
    // The Latin-1 literals are split because a hex escape swallows every hex digit after it:
    // "\xDFe" or "\xEFc" would each be read as a single escape.
    const Case cases[] = {
        {"grüße, café", std::string("gr\xFC\xDF"
                                    "e, caf\xE9")},
        {"open -a \"Términal\" ~/Ünïcode", std::string("open -a \"T\xE9rminal\" ~/\xDCn\xEF"
                                                       "code")},
        {"日本語 — ✓", std::nullopt},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(clipboard().setString(c.text)) << c.text;
        EXPECT_EQ(xclipOut("UTF8_STRING"), c.text);
        // The probe converts rather than xclip, so a refusal shows up as an empty optional.
        const auto latin1 = convert(XCB_ATOM_STRING);
        EXPECT_EQ(latin1 ? std::optional<std::string>(latin1->bytes) : std::nullopt, c.latin1) << c.text;
        EXPECT_EQ(clipboard().string(), c.text);
    }
}

// Another client's copy ends the program's ownership; reading gives the other client's text.
TEST_F(X11ClipboardTest, ReadsWhatAnotherClientCopied) {
    ASSERT_TRUE(clipboard().setString("ours"));
    const std::string theirs = "theirs — über";
    anotherClientCopies(theirs);
    // The program's events are dispatched while waiting, and the wait succeeds only once an owner
    // other than the clipboard's window holds CLIPBOARD.
    ASSERT_TRUE(X11Session::waitFor([&] {
        program().dispatchPending();
        return owner() != clipboard().window() && owner() != XCB_WINDOW_NONE;
    })) << "xclip did not take the selection";
    // string() now fetches the text from xclip instead of returning the program's own copy.
    EXPECT_EQ(clipboard().string(), theirs);
    // The program no longer answers for the selection.
    EXPECT_EQ(xclipOut("UTF8_STRING"), theirs);

    // Copying again takes it back.
    ASSERT_TRUE(clipboard().setString("ours again"));
    EXPECT_EQ(xclipOut("UTF8_STRING"), "ours again");
}

TEST_F(X11ClipboardTest, ClearingGivesTheSelectionUp) {
    ASSERT_TRUE(clipboard().setString("something"));
    clipboard().clearContents();
    // Ownership is already gone when the probe asks, without any dispatch in between.
    EXPECT_EQ(owner(), xcb_window_t{XCB_WINDOW_NONE});
    EXPECT_EQ(clipboard().string(), std::nullopt);
    // Clear, then copy, as the copy button does: only the new text is there.
    clipboard().clearContents();
    ASSERT_TRUE(clipboard().setString("new"));
    program().dispatchPending();
    EXPECT_EQ(xclipOut("UTF8_STRING"), "new");
}

// A text longer than one request can carry is refused with a line that says so, and what was
// on the clipboard stays.
TEST_F(X11ClipboardTest, ATextTooLongIsRefusedAndTheOldOneStays) {
    ASSERT_TRUE(clipboard().setString("kept"));
    // One byte over maximumLength is enough to be refused, and exactly one line must be logged.
    EXPECT_FALSE(clipboard().setString(std::string(clipboard().maximumLength() + 1, 'x')));
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_NE(lines_[0].find("too long for the clipboard"), std::string::npos) << lines_[0];
    EXPECT_EQ(clipboard().string(), "kept");
    EXPECT_EQ(xclipOut("UTF8_STRING"), "kept");
}

// An owner that never answers: reading gives nothing once the limit has passed, and the
// events that came in meanwhile reach their handlers afterwards, in order, not during the wait.
TEST_F(X11ClipboardTest, AnOwnerThatNeverAnswersCostsAtMostTheLimit) {
    xcb_connection_t* c = probe().xcb();
    // The probe owns CLIPBOARD through this window but never reads or answers selection requests.
    const xcb_window_t silent = xcb_generate_id(c);
    xcb_create_window(c, 0, silent, probe().root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(c, silent, atom("CLIPBOARD"), XCB_CURRENT_TIME);
    std::vector<std::uint32_t> seen;
    program().addEventHandler([&](const xcb_generic_event_t& e) {
        if ((e.response_type & 0x7f) != XCB_CLIENT_MESSAGE) return;
        seen.push_back(reinterpret_cast<const xcb_client_message_event_t&>(e).data.data32[0]);
    });
    // Two client messages, numbered 1 and 2, are queued for the clipboard's window before the read
    // begins.
    for (std::uint32_t n : {1u, 2u}) {
        xcb_client_message_event_t m{};
        m.response_type = XCB_CLIENT_MESSAGE;
        m.format = 32;
        m.window = clipboard().window();
        m.type = atom("VANTOREL_TEST_MESSAGE");
        m.data.data32[0] = n;
        // With an event mask of zero the event goes to the client that created the window, here
        // the program.
        xcb_send_event(c, 0, clipboard().window(), XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&m));
    }
    xcb_flush(c);
    ASSERT_EQ(owner(), silent);

    // The read gives up after its limit; the two messages that arrived meanwhile have not been
    // handled yet, and are only delivered, in order, by the dispatch that follows.
    EXPECT_EQ(clipboard().string(), std::nullopt);
    EXPECT_TRUE(seen.empty());
    program().dispatchPending();
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{1, 2}));
    xcb_destroy_window(c, silent);
    xcb_flush(c);
}

// Two-byte sequences led by C2 or C3 cover U+0080 to U+00FF and become one byte: C3 BF gives (0x03
// << 6) | 0x3F = 0xFF. Code points above that, a truncated sequence or a bad continuation byte
// give nothing.
TEST(X11ClipboardTestLatin1, ConvertsWhatLatin1Has) {
    EXPECT_EQ(X11Clipboard::utf8ToLatin1("abc ~"), "abc ~");
    EXPECT_EQ(X11Clipboard::utf8ToLatin1("\xC2\xA0\xC3\xBF"), "\xA0\xFF");
    EXPECT_EQ(X11Clipboard::utf8ToLatin1("\xC4\x80"), std::nullopt);      // U+0100
    EXPECT_EQ(X11Clipboard::utf8ToLatin1("\xE2\x82\xAC"), std::nullopt);  // the euro sign
    EXPECT_EQ(X11Clipboard::utf8ToLatin1("\xC3"), std::nullopt);          // cut short
    EXPECT_EQ(X11Clipboard::utf8ToLatin1("\xC3(x"), std::nullopt);
}

}  // namespace
}  // namespace vantorel::testing
