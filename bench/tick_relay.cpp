// An X connection relay that notes when the pointer is read: it listens as display
// LISTEN, passes every connection on to display UPSTREAM byte for byte, and prints one line
// with the time (CLOCK_MONOTONIC, seconds) of each QueryPointer request a client sends. The
// program reads the pointer once per tick, so the lines are its ticks as the server sees
// them, taken without touching the program. For bench/tick_interval.sh; a figure, not a test.
//
//   tick_relay LISTEN UPSTREAM
//
// It makes /tmp/.X11-unix/X<LISTEN> and the display's lock file and removes both when it
// is ended (SIGTERM, SIGINT). Only the framing of the client's requests is read: the setup,
// then each request's length (the extended length of BIG-REQUESTS when it is 0).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr std::uint8_t kQueryPointer = 38;

volatile sig_atomic_t stopping = 0;
void stop(int) { stopping = 1; }

std::string socketPath(int display) { return "/tmp/.X11-unix/X" + std::to_string(display); }
std::string lockPath(int display) { return "/tmp/.X" + std::to_string(display) + "-lock"; }

sockaddr_un addressOf(const std::string& path) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    return a;
}

// Reads the framing of what a client sends: where each request starts and what it is.
class RequestReader {
public:
    // Looks at the next `n` bytes the client sent.
    void take(const std::uint8_t* data, std::size_t n) {
        while (n > 0) {
            if (skip_ > 0) {
                const std::size_t k = std::min<std::size_t>(skip_, n);
                skip_ -= k, data += k, n -= k;
                continue;
            }
            const std::size_t want = setup_ ? 12 : (head_.size() >= 4 && length(2, 2) == 0 ? 8 : 4);
            while (head_.size() < want && n > 0) head_.push_back(*data++), --n;
            if (head_.size() < want) return;
            if (setup_) {
                little_ = head_[0] == 'l';
                skip_ = pad(length(6, 2)) + pad(length(8, 2));
                setup_ = false;
            } else if (want == 4 && length(2, 2) == 0) {
                continue;  // the extended length follows
            } else {
                if (head_[0] == kQueryPointer) note();
                const std::uint64_t words = want == 8 ? length(4, 4) : length(2, 2);
                skip_ = words * 4 - want;
            }
            head_.clear();
        }
    }

private:
    std::uint64_t length(std::size_t at, std::size_t bytes) const {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < bytes; ++i) {
            const std::uint8_t b = head_[at + (little_ ? bytes - 1 - i : i)];
            v = v << 8 | b;
        }
        return v;
    }
    static std::uint64_t pad(std::uint64_t n) { return (n + 3) & ~std::uint64_t{3}; }
    static void note() {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        std::printf("%ld.%06ld\n", long(t.tv_sec), long(t.tv_nsec / 1000));
        std::fflush(stdout);
    }

    bool setup_ = true;
    bool little_ = true;
    std::uint64_t skip_ = 0;
    std::vector<std::uint8_t> head_;
};

struct Link {
    int client = -1, server = -1;
    RequestReader requests;
};

// Sends all of `n` bytes; false when the peer went.
bool sendAll(int fd, const std::uint8_t* data, std::size_t n) {
    while (n > 0) {
        const ssize_t k = send(fd, data, n, MSG_NOSIGNAL);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        data += k, n -= std::size_t(k);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tick_relay LISTEN UPSTREAM\n");
        return 2;
    }
    const int listenDisplay = std::atoi(argv[1]);
    const int upstream = std::atoi(argv[2]);
    const std::string lock = lockPath(listenDisplay), path = socketPath(listenDisplay);
    const int lockFd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0444);
    if (lockFd < 0) {
        std::fprintf(stderr, "tick_relay: display %d is taken\n", listenDisplay);
        return 1;
    }
    dprintf(lockFd, "%10d\n", int(getpid()));
    close(lockFd);
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un own = addressOf(path);
    if (bind(listener, reinterpret_cast<const sockaddr*>(&own), sizeof own) != 0 ||
        listen(listener, 8) != 0) {
        std::fprintf(stderr, "tick_relay: cannot listen on %s: %s\n", path.c_str(), std::strerror(errno));
        unlink(lock.c_str());
        return 1;
    }
    struct sigaction action {};
    action.sa_handler = stop;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    std::vector<Link> links;
    std::vector<std::uint8_t> buffer(1 << 16);
    while (!stopping) {
        std::vector<pollfd> fds{{listener, POLLIN, 0}};
        for (const Link& l : links) {
            fds.push_back({l.client, POLLIN, 0});
            fds.push_back({l.server, POLLIN, 0});
        }
        if (poll(fds.data(), fds.size(), -1) < 0) continue;
        if (fds[0].revents & POLLIN) {
            const int client = accept(listener, nullptr, nullptr);
            const int server = socket(AF_UNIX, SOCK_STREAM, 0);
            const sockaddr_un up = addressOf(socketPath(upstream));
            if (client >= 0 && connect(server, reinterpret_cast<const sockaddr*>(&up), sizeof up) == 0) {
                links.push_back(Link{client, server, {}});
            } else {
                if (client >= 0) close(client);
                close(server);
            }
        }
        std::vector<Link> kept;
        for (std::size_t i = 0; i < links.size() && 1 + 2 * i + 1 < fds.size(); ++i) {
            Link& l = links[i];
            bool open = true;
            for (const bool fromClient : {true, false}) {
                const pollfd& p = fds[1 + 2 * i + (fromClient ? 0 : 1)];
                if (!open || !(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
                const ssize_t n = recv(p.fd, buffer.data(), buffer.size(), 0);
                if (n <= 0) {
                    open = n < 0 && errno == EINTR;
                    continue;
                }
                if (fromClient) l.requests.take(buffer.data(), std::size_t(n));
                open = sendAll(fromClient ? l.server : l.client, buffer.data(), std::size_t(n));
            }
            if (open) {
                kept.push_back(std::move(l));
            } else {
                close(l.client);
                close(l.server);
            }
        }
        // Links accepted in this round were not polled yet.
        for (std::size_t i = (fds.size() - 1) / 2; i < links.size(); ++i) kept.push_back(std::move(links[i]));
        links = std::move(kept);
    }
    for (const Link& l : links) close(l.client), close(l.server);
    close(listener);
    unlink(path.c_str());
    unlink(lock.c_str());
    return 0;
}
