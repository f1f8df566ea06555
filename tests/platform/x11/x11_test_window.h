#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/x11/connection/x11_connection.h"

namespace vantorel::testing {

// A window a test makes itself on its own connection, with exactly the properties it
// wants (or none, or wrong ones), as another program might set them.
struct TestWindow {
    int x = 200, y = 200, width = 300, height = 200;
    std::optional<std::uint32_t> pid{};
    std::optional<std::string> wmClass{};       // "instance\0Class\0"
    std::optional<std::string> netName{};       // UTF8_STRING, bytes as given
    std::optional<std::string> wmName{};        // STRING (Latin-1)
    std::optional<std::string> compoundName{};  // WM_NAME as COMPOUND_TEXT, bytes as given
    std::optional<std::string> machine{};       // WM_CLIENT_MACHINE
    std::optional<std::string> applicationId{};
    std::vector<std::string> types{};    // _NET_WM_WINDOW_TYPE_...
    std::vector<std::string> states{};   // _NET_WM_STATE_...
    std::vector<std::uint32_t> strut{};  // _NET_WM_STRUT_PARTIAL
    std::vector<std::uint32_t> icon{};   // _NET_WM_ICON
    std::optional<std::uint32_t> level{};
    std::optional<std::uint32_t> desktop{};  // _NET_WM_DESKTOP before mapping
    bool overrideRedirect = false;
    std::optional<std::uint32_t> background{};  // its pixel value; white when absent

    // Makes and maps the window; flushed and synchronised with the server.
    xcb_window_t make(platform::x11::X11Connection& c) const;

    // The window as words of a command line ("key=value", texts in hexadecimal), and back.
    std::vector<std::string> arguments() const;
    static TestWindow fromArguments(const std::vector<std::string>& words);
};

// Writes (or, with no values, deletes) a property; synchronised with the server.
void setProperty(platform::x11::X11Connection& c, xcb_window_t w, const std::string& name, xcb_atom_t type,
                 std::uint8_t format, const void* data, std::uint32_t count);
void sync(platform::x11::X11Connection& c);

}  // namespace vantorel::testing
