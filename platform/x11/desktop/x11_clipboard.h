#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/desktop/pasteboard.h"

namespace platform::x11 {

class X11Connection;

// The general pasteboard as the CLIPBOARD selection. Putting text on it makes the program
// the selection's owner, through a small hidden window of its own, from the server time of
// that moment; while it owns the selection it serves the text to other clients as
// UTF8_STRING, as STRING (Latin-1, when every character has a Latin-1 form) and the list of
// both as TARGETS. Another client taking the selection ends that. Reading converts the
// selection (the program's own text while it owns it), waiting on the connection at most
// kReadLimit for the owner's answer.
//
// Texts that would not fit into one request to the server are refused; there is no
// incremental transfer, in either direction.
class X11Clipboard final : public Pasteboard {
public:
    static constexpr std::chrono::milliseconds kReadLimit{1000};
    // How long the server may take to tell the time.
    static constexpr std::chrono::milliseconds kTimeLimit{1000};

    explicit X11Clipboard(X11Connection& connection);
    ~X11Clipboard() override;
    X11Clipboard(const X11Clipboard&) = delete;
    X11Clipboard& operator=(const X11Clipboard&) = delete;

    void clearContents() override;
    bool setString(const std::string& text) override;
    std::optional<std::string> string() const override;

    // The most bytes a text may have.
    std::size_t maximumLength() const;
    // The hidden window that owns the selection.
    xcb_window_t window() const { return window_; }

    // Latin-1 bytes for UTF-8 text, absent when a character has no Latin-1 form.
    static std::optional<std::string> utf8ToLatin1(const std::string& text);

private:
    // The server's time now, from a change to a property of the window.
    std::optional<xcb_timestamp_t> serverTime() const;
    bool owns() const;
    void handleEvent(const xcb_generic_event_t& event);
    void answer(const xcb_selection_request_event_t& request);
    // Converts the selection to `target` into a property of the window and reads it.
    std::optional<std::string> convert(xcb_atom_t target) const;

    X11Connection& connection_;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    xcb_atom_t clipboard_ = XCB_ATOM_NONE;
    std::uint64_t handler_ = 0;
    // The text served, and the time the program became the owner; absent while it is not.
    std::optional<std::string> text_;
    xcb_timestamp_t ownedSince_ = XCB_CURRENT_TIME;
};

}  // namespace platform::x11
