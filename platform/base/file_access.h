#pragma once

#include <string>
#include <system_error>

namespace platform {

// The error number openRegularFile gives for a node that is neither a regular file nor a
// folder (a FIFO, a socket, a device). It is no system error number, so strerror does not
// name it.
inline constexpr int kNotARegularFile = -1;

// Opens the file at `path` (symbolic links followed) for reading when it is a regular file,
// and never waits: an ordinary open of a FIFO waits for a writer, and a read of a FIFO, a
// socket or a terminal waits for data, perhaps for ever. The path is looked at first, so that
// no device is ever opened, then opened with O_NONBLOCK and the descriptor looked at again, so
// that a node put in its place in between is closed unread. Returns the descriptor
// (close-on-exec, blocking again), or -1 with the error number in `error`: the system's (ENOENT:
// there is no such file), EISDIR for a folder, kNotARegularFile for any other node.
int openRegularFile(const std::string& path, int& error);

// Makes `folder` and whichever of its parents are missing, as create_directories does, but
// each folder it makes is readable, writable and searchable by the user alone (0700) whatever
// the umask, as the XDG base-directory rules ask: no one else can put a file or a FIFO of their
// own where the program's files go. The folders that exist keep their modes.
std::error_code makePrivateFolders(const std::string& folder);

}  // namespace platform
