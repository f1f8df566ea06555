#pragma once

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform::x11 {

// Memory of this process that the X server maps as well (an MIT-SHM segment), for pictures
// the server writes and the program reads without a copy through the connection. The
// segment is marked for removal as soon as both sides have it, so it goes once both let go,
// also after a crash. The mapping here lasts as long as this object; the server's until
// detach().
class X11SharedMemory {
public:
    // `size` bytes of a new segment, every byte zero, mapped here and attached on the
    // server; null when the system or the server refuses (a server on another machine,
    // another IPC namespace, the system's limits).
    static std::shared_ptr<X11SharedMemory> attach(xcb_connection_t* c, std::size_t size);
    X11SharedMemory(const X11SharedMemory&) = delete;
    X11SharedMemory& operator=(const X11SharedMemory&) = delete;
    ~X11SharedMemory();

    std::uint8_t* bytes() const { return bytes_; }
    std::size_t size() const { return size_; }
    // The server's name for it, for the requests that write into it.
    xcb_shm_seg_t segment() const { return segment_; }
    // The server lets go of it (sent, not flushed); the memory here stays.
    void detach(xcb_connection_t* c);

private:
    X11SharedMemory(std::uint8_t* bytes, std::size_t size, xcb_shm_seg_t segment)
        : bytes_(bytes), size_(size), segment_(segment) {}

    std::uint8_t* bytes_;
    std::size_t size_;
    xcb_shm_seg_t segment_;
};

}  // namespace platform::x11
