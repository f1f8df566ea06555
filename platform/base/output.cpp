/*
 * Serialises all diagnostic output behind one mutex. printLine and logError write to stdout or
 * stderr and pass the line to the sink. The setters change the sink or the echo flag under the
 * same lock.
 */
#include "platform/base/output.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace platform {

namespace {
std::mutex& outputMutex() {
    static std::mutex m;
    return m;
}
LineSink& sinkSlot() {
    static LineSink sink;
    return sink;
}
bool& echoFlag() {
    static bool echo = true;
    return echo;
}
}  // namespace

void printLine(std::string_view line) {
    std::lock_guard lock(outputMutex());
    if (echoFlag()) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    // The sink runs with the lock held, so it must not call printLine or logError itself.
    if (sinkSlot()) sinkSlot()(line);
}

void logError(std::string_view line) {
    std::lock_guard lock(outputMutex());
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    if (sinkSlot()) sinkSlot()(std::string("log: ") + std::string(line));
}

LineSink setLineSink(LineSink sink) {
    std::lock_guard lock(outputMutex());
    std::swap(sinkSlot(), sink);
    return sink;
}

void setEchoToStdout(bool echo) {
    std::lock_guard lock(outputMutex());
    echoFlag() = echo;
}

}  // namespace platform
