/*
 * Builds every capture test on the two-screen desktop. The constructor turns off echo to standard
 * output, makes a ScreenRecorder and loads its shareable content, so the displays and apps are
 * listed before a test body runs. Start and stop requests run in tasks of their own, each with a
 * flag the test reads after moving the loop. Other helpers reach the sim capture's stream records,
 * look up a shareable display by id, and open another application's window to change what screen 1
 * shows.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/output.h"
#include "platform/runloop/task.h"
#include "platform/sim/sim_capture.h"
#include "src/capture/screen_recorder.h"
#include "tests/support/printed_lines.h"
#include "tests/support/two_screen_desktop.h"

namespace vantorel::testing {

// The two-screen desktop with a screen recorder on it, its shareable content loaded.
class CaptureFixture : public TwoScreenDesktop {
protected:
    CaptureFixture() {
        platform::setEchoToStdout(false);
        recorder = std::make_shared<ScreenRecorder>();
        reload();
    }
    // The recorder goes first, while echo is still off.
    ~CaptureFixture() override {
        recorder.reset();
        platform::setEchoToStdout(true);
    }

    void runIdle() { loop().runUntilIdle(); }
    void reload() {
        platform::spawn(recorder->reloadShareableContent());
        runIdle();
    }
    // A missing id is recorded as a failure that does not stop the test, which goes on with a
    // display holding only that id.
    CaptureDisplay displayFor(std::uint32_t id) const {
        for (const auto& d : recorder->availableDisplays)
            if (d.displayID == id) return d;
        ADD_FAILURE() << "no shareable display " << id;
        return CaptureDisplay{id};
    }

    // A start request from a task of its own; the flag turns true when the call returns.
    std::shared_ptr<bool> request(bool lowRate, std::optional<std::uint32_t> id) {
        auto returned = std::make_shared<bool>(false);
        std::optional<CaptureDisplay> display;
        if (id) display = displayFor(*id);
        platform::spawn(tracked(recorder->startRecording(lowRate, display), returned));
        return returned;
    }
    std::shared_ptr<bool> stop() {
        auto returned = std::make_shared<bool>(false);
        platform::spawn(tracked(recorder->stopRecording(), returned));
        return returned;
    }

    platform::sim::SimCapture& capture() { return sim.capture(); }
    const std::vector<std::shared_ptr<platform::sim::SimStreamRecord>>& streams() {
        return capture().streams();
    }
    std::vector<std::string> linesStartingWith(const std::string& prefix) const {
        return testing_support::linesStartingWith(desktop, prefix);
    }
    // A window of another application that changes what screen 1 shows.
    void changeScreen(std::uint32_t windowId) {
        // Launches the application with pid 501 only once; each call must open its window, or the
        // test stops there.
        if (!desktop.app(501)) desktop.launchApp({.pid = 501, .name = "Editor"});
        ASSERT_TRUE(desktop.openWindow({.id = windowId, .pid = 501, .bounds = {10, 10, 40, 40}}));
    }

    std::shared_ptr<ScreenRecorder> recorder;

private:
    static platform::Task<> tracked(platform::Task<> task, std::shared_ptr<bool> returned) {
        co_await std::move(task);
        *returned = true;
    }
};

}  // namespace vantorel::testing
