/*
 * Makes test windows over an xcb connection and turns their specs into command-line words and
 * back, so that a separate client process can rebuild and make the same window. make creates the
 * window, sets each given property through setProperty and then maps it; every write ends with
 * sync. arguments writes texts in hexadecimal and lists joined by commas, and fromArguments reads
 * them back with the matching helpers.
 */
#include "tests/platform/x11/x11_test_window.h"

#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace vantorel::testing {

// A get-input-focus request has a reply, and the server handles requests in order, so once that
// reply arrives every earlier request has been handled; the reply is freed unread.
void sync(platform::x11::X11Connection& c) {
    std::free(xcb_get_input_focus_reply(c.xcb(), xcb_get_input_focus(c.xcb()), nullptr));
}

void setProperty(platform::x11::X11Connection& c, xcb_window_t w, const std::string& name, xcb_atom_t type,
                 std::uint8_t format, const void* data, std::uint32_t count) {
    // A count of zero deletes the property instead of writing an empty one, so the property is
    // left absent.
    const xcb_atom_t atom = c.atom(name);
    if (count == 0)
        xcb_delete_property(c.xcb(), w, atom);
    else
        xcb_change_property(c.xcb(), XCB_PROP_MODE_REPLACE, w, atom, type, format, count, data);
    sync(c);
}

xcb_window_t TestWindow::make(platform::x11::X11Connection& c) const {
    const xcb_window_t w = xcb_generate_id(c.xcb());
    // The values go in the order of their mask bits, back pixel before override redirect, as the
    // server expects.
    const std::uint32_t values[] = {background.value_or(c.screen().white_pixel), overrideRedirect ? 1u : 0u};
    xcb_create_window(c.xcb(), XCB_COPY_FROM_PARENT, w, c.root(), static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      c.screen().root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    // Format 8 writes the bytes as given, zero bytes included, because the size is passed instead
    // of relying on a terminator, as in "instance\0Class\0".
    const auto text = [&](const std::string& name, xcb_atom_t type, const std::optional<std::string>& v) {
        if (v) setProperty(c, w, name, type, 8, v->data(), static_cast<std::uint32_t>(v->size()));
    };
    // Each name gets the prefix, so the state "ABOVE" becomes the atom _NET_WM_STATE_ABOVE; an
    // empty list sets nothing.
    const auto atoms = [&](const std::string& name, const std::string& prefix,
                           const std::vector<std::string>& v) {
        std::vector<xcb_atom_t> list;
        for (const auto& s : v) list.push_back(c.atom(prefix + s));
        if (!list.empty())
            setProperty(c, w, name, XCB_ATOM_ATOM, 32, list.data(), static_cast<std::uint32_t>(list.size()));
    };
    const auto cardinals = [&](const std::string& name, const std::vector<std::uint32_t>& v) {
        if (!v.empty())
            setProperty(c, w, name, XCB_ATOM_CARDINAL, 32, v.data(), static_cast<std::uint32_t>(v.size()));
    };
    // Properties are set before mapping, so the window has them from its first appearance; WM_NAME
    // may be written twice, and the compound-text write replaces the string one.
    if (pid) cardinals("_NET_WM_PID", {*pid});
    text("WM_CLASS", XCB_ATOM_STRING, wmClass);
    text("_NET_WM_NAME", c.atom("UTF8_STRING"), netName);
    text("WM_NAME", XCB_ATOM_STRING, wmName);
    text("WM_NAME", c.atom("COMPOUND_TEXT"), compoundName);
    text("WM_CLIENT_MACHINE", XCB_ATOM_STRING, machine);
    text("_GTK_APPLICATION_ID", c.atom("UTF8_STRING"), applicationId);
    atoms("_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_", types);
    atoms("_NET_WM_STATE", "_NET_WM_STATE_", states);
    cardinals("_NET_WM_STRUT_PARTIAL", strut);
    cardinals("_NET_WM_ICON", icon);
    if (level) cardinals("_VANTOREL_WINDOW_LEVEL", {*level});
    if (desktop) cardinals("_NET_WM_DESKTOP", {*desktop});
    xcb_map_window(c.xcb(), w);
    sync(c);
    return w;
}

namespace {

// Two lowercase digits per byte, high half first: the bytes 'A' and 0 become "4100", so zero bytes
// and commas pass through a command line unchanged.
std::string hex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

std::string unhex(const std::string& text) {
    std::string out;
    // Reads two digits at a time; an odd trailing digit is dropped.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return out;
}

std::string joined(const std::vector<std::uint32_t>& values) {
    std::string out;
    // Decimal values joined by commas, so {1, 20} becomes "1,20" and an empty list becomes an
    // empty string.
    for (const auto v : values) out += (out.empty() ? "" : ",") + std::to_string(v);
    return out;
}

std::vector<std::uint32_t> numbers(const std::string& text) {
    std::vector<std::uint32_t> out;
    std::stringstream parts(text);
    // Splits at commas and parses each part, so "1,20" gives {1, 20}.
    for (std::string part; std::getline(parts, part, ',');)
        out.push_back(static_cast<std::uint32_t>(std::stoul(part)));
    return out;
}

std::string words(const std::vector<std::string>& list) {
    std::string out;
    for (const auto& w : list) out += (out.empty() ? "" : ",") + w;
    return out;
}

std::vector<std::string> unwords(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream parts(text);
    for (std::string part; std::getline(parts, part, ',');) out.push_back(part);
    return out;
}

}  // namespace

std::vector<std::string> TestWindow::arguments() const {
    // Position and size are always written, while every other field is written only when it is set
    // or non-empty, so fromArguments leaves the missing ones at their defaults.
    std::vector<std::string> out{"x=" + std::to_string(x), "y=" + std::to_string(y),
                                 "width=" + std::to_string(width), "height=" + std::to_string(height)};
    const auto text = [&](const char* key, const std::optional<std::string>& v) {
        if (v) out.push_back(std::string(key) + "=" + hex(*v));
    };
    const auto number = [&](const char* key, const std::optional<std::uint32_t>& v) {
        if (v) out.push_back(std::string(key) + "=" + std::to_string(*v));
    };
    number("pid", pid);
    text("class", wmClass);
    text("netName", netName);
    text("wmName", wmName);
    text("compoundName", compoundName);
    text("machine", machine);
    text("applicationId", applicationId);
    if (!types.empty()) out.push_back("types=" + words(types));
    if (!states.empty()) out.push_back("states=" + words(states));
    if (!strut.empty()) out.push_back("strut=" + joined(strut));
    if (!icon.empty()) out.push_back("icon=" + joined(icon));
    number("level", level);
    number("desktop", desktop);
    // Only a true overrideRedirect is written; background is never written, so a window rebuilt
    // from these words gets the white pixel.
    if (overrideRedirect) out.push_back("overrideRedirect=1");
    return out;
}

TestWindow TestWindow::fromArguments(const std::vector<std::string>& list) {
    TestWindow w;
    for (const auto& word : list) {
        // The first '=' separates key from value, so a value may itself contain '='.
        const auto eq = word.find('=');
        if (eq == std::string::npos) throw std::invalid_argument("not key=value: " + word);
        const std::string key = word.substr(0, eq), value = word.substr(eq + 1);
        // stoul here and stoi below throw on text that is not a number.
        const auto n = [&] { return static_cast<std::uint32_t>(std::stoul(value)); };
        if (key == "x")
            w.x = std::stoi(value);
        else if (key == "y")
            w.y = std::stoi(value);
        else if (key == "width")
            w.width = std::stoi(value);
        else if (key == "height")
            w.height = std::stoi(value);
        else if (key == "pid")
            w.pid = n();
        else if (key == "class")
            w.wmClass = unhex(value);
        else if (key == "netName")
            w.netName = unhex(value);
        else if (key == "wmName")
            w.wmName = unhex(value);
        else if (key == "compoundName")
            w.compoundName = unhex(value);
        else if (key == "machine")
            w.machine = unhex(value);
        else if (key == "applicationId")
            w.applicationId = unhex(value);
        else if (key == "types")
            w.types = unwords(value);
        else if (key == "states")
            w.states = unwords(value);
        else if (key == "strut")
            w.strut = numbers(value);
        else if (key == "icon")
            w.icon = numbers(value);
        else if (key == "level")
            w.level = n();
        else if (key == "desktop")
            w.desktop = n();
        else if (key == "overrideRedirect")
            w.overrideRedirect = value == "1";
        else
            throw std::invalid_argument("unknown key: " + key);
    }
    return w;
}

}  // namespace vantorel::testing
