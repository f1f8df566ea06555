// The floor of the program's idle cost: nothing but the pointer read 45 times a second (one
// QueryPointer round trip a tick, on a timer of the loop's kind), on the X server named by
// DISPLAY, until it is ended. A reference for bench/compare.sh, not part of the program.
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fputs("pointer_poll: cannot open the display\n", stderr);
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    constexpr long kTick = 1000000000L / 45;
    const itimerspec every{{0, kTick}, {0, kTick}};
    timerfd_settime(timer, 0, &every, nullptr);
    long sum = 0;
    for (;;) {
        pollfd fds[2] = {{timer, POLLIN, 0}, {xcb_get_file_descriptor(c), POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents != 0) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(c)) std::free(e);
            if (xcb_connection_has_error(c)) return 0;
        }
        if ((fds[0].revents & POLLIN) == 0) continue;
        std::uint64_t expirations = 0;
        if (read(timer, &expirations, sizeof expirations) < 0) continue;
        xcb_query_pointer_reply_t* p = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr);
        if (p == nullptr) return 0;
        sum += p->root_x;
        std::free(p);
    }
    return int(sum & 1);
}
