#include "tests/platform/x11/x11_test_window.h"

#include <cstdlib>

namespace vantorel::testing {

void sync(platform::x11::X11Connection& c) {
    std::free(xcb_get_input_focus_reply(c.xcb(), xcb_get_input_focus(c.xcb()), nullptr));
}

void setProperty(platform::x11::X11Connection& c, xcb_window_t w, const std::string& name, xcb_atom_t type,
                 std::uint8_t format, const void* data, std::uint32_t count) {
    const xcb_atom_t atom = c.atom(name);
    if (count == 0)
        xcb_delete_property(c.xcb(), w, atom);
    else
        xcb_change_property(c.xcb(), XCB_PROP_MODE_REPLACE, w, atom, type, format, count, data);
    sync(c);
}

xcb_window_t TestWindow::make(platform::x11::X11Connection& c) const {
    const xcb_window_t w = xcb_generate_id(c.xcb());
    const std::uint32_t values[] = {background.value_or(c.screen().white_pixel), overrideRedirect ? 1u : 0u};
    xcb_create_window(c.xcb(), XCB_COPY_FROM_PARENT, w, c.root(), static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      c.screen().root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    const auto text = [&](const std::string& name, xcb_atom_t type, const std::optional<std::string>& v) {
        if (v) setProperty(c, w, name, type, 8, v->data(), static_cast<std::uint32_t>(v->size()));
    };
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
    if (pid) cardinals("_NET_WM_PID", {*pid});
    text("WM_CLASS", XCB_ATOM_STRING, wmClass);
    text("_NET_WM_NAME", c.atom("UTF8_STRING"), netName);
    text("WM_NAME", XCB_ATOM_STRING, wmName);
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

}  // namespace vantorel::testing
