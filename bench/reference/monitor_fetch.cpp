// The floor of the program's capture cost: one monitor's pixels fetched 25 times a second
// with MIT-SHM GetImage of the root window into one shared segment, and nothing done with
// them, on the X server named by DISPLAY, until it is ended. Takes the monitor's rectangle
// and the rate (WIDTH HEIGHT [X Y [FPS]]; default the whole screen at 25). A reference for
// bench/compare.sh, not part of the program.
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fputs("monitor_fetch: cannot open the display\n", stderr);
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const int width = argc > 2 ? std::atoi(argv[1]) : screen->width_in_pixels;
    const int height = argc > 2 ? std::atoi(argv[2]) : screen->height_in_pixels;
    const int x = argc > 4 ? std::atoi(argv[3]) : 0;
    const int y = argc > 4 ? std::atoi(argv[4]) : 0;
    const long fps = argc > 5 ? std::max(1, std::atoi(argv[5])) : 25;
    const std::size_t size = std::size_t(width) * std::size_t(height) * 4;
    const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0) return 1;
    void* memory = shmat(id, nullptr, 0);
    const xcb_shm_seg_t segment = xcb_generate_id(c);
    xcb_generic_error_t* refused = xcb_request_check(c, xcb_shm_attach_checked(c, segment, id, 0));
    shmctl(id, IPC_RMID, nullptr);
    if (refused != nullptr) {
        std::fputs("monitor_fetch: the server refused the shared memory\n", stderr);
        return 1;
    }
    const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    const long kFrame = 1000000000L / fps;
    const itimerspec every{{0, kFrame}, {0, kFrame}};
    timerfd_settime(timer, 0, &every, nullptr);
    unsigned sum = 0;
    for (;;) {
        pollfd fds[1] = {{timer, POLLIN, 0}};
        if (poll(fds, 1, -1) < 0) continue;
        std::uint64_t expirations = 0;
        if (read(timer, &expirations, sizeof expirations) < 0) continue;
        xcb_shm_get_image_reply_t* r = xcb_shm_get_image_reply(
            c,
            xcb_shm_get_image(c, screen->root, std::int16_t(x), std::int16_t(y), std::uint16_t(width),
                              std::uint16_t(height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0),
            nullptr);
        if (r == nullptr) return 0;
        std::free(r);
        sum += static_cast<const std::uint8_t*>(memory)[size / 2];
    }
    return int(sum & 1);
}
