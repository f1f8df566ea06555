/*
 * Shares a System V memory segment between this process and the X server. attach creates the
 * segment, maps it here, has the server attach it and then marks it for removal. The destructor
 * unmaps it here, and detach releases the server's side.
 */
#include "platform/x11/connection/x11_shared_memory.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include "platform/x11/connection/x11_reply.h"

namespace platform::x11 {

std::shared_ptr<X11SharedMemory> X11SharedMemory::attach(xcb_connection_t* c, std::size_t size) {
    if (size == 0) return nullptr;
    const int id = ::shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0) return nullptr;
    void* memory = ::shmat(id, nullptr, 0);
    // shmat reports failure as (void*)-1, not null. The id is removed at once so the segment does
    // not outlive the failure.
    if (memory == reinterpret_cast<void*>(-1)) {
        ::shmctl(id, IPC_RMID, nullptr);
        return nullptr;
    }
    const xcb_shm_seg_t segment = xcb_generate_id(c);
    // The checked request waits for the server's answer, so the segment is known to be attached
    // before removal is marked.
    XcbPtr<xcb_generic_error_t> refused(
        xcb_request_check(c, xcb_shm_attach_checked(c, segment, std::uint32_t(id), 0)));
    ::shmctl(id, IPC_RMID, nullptr);
    if (refused || xcb_connection_has_error(c) != 0) {
        ::shmdt(memory);
        return nullptr;
    }
    return std::shared_ptr<X11SharedMemory>(
        new X11SharedMemory(static_cast<std::uint8_t*>(memory), size, segment));
}

X11SharedMemory::~X11SharedMemory() { ::shmdt(bytes_); }

void X11SharedMemory::detach(xcb_connection_t* c) {
    // A second detach does nothing.
    if (segment_ == XCB_NONE) return;
    xcb_shm_detach(c, segment_);
    segment_ = XCB_NONE;
}

}  // namespace platform::x11
