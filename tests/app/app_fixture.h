/*
 * Test base that starts the whole program on the simulated two-screen desktop and tears it down
 * with the test. launch opens the program from its entry and keeps a copy of the root ContentView.
 * manager, store and the other helpers reach the program through that copy, so they may be called
 * only after a successful launch. Static is reset both when the fixture is built and when it is
 * destroyed, so no test inherits another's settings.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/window_group.h"
#include "src/app/content_view.h"
#include "src/app/store_view.h"
#include "src/app/vantorel_app.h"
#include "src/capture/screen_recorder.h"
#include "src/config/static.h"
#include "src/engine/displays_manager.h"
#include "tests/support/printed_lines.h"
#include "tests/support/two_screen_desktop.h"

namespace vantorel::testing {

// The whole program started from its entry on the two-screen desktop, and ended with the
// test.
class AppFixture : public TwoScreenDesktop {
protected:
    AppFixture() {
        platform::setEchoToStdout(false);
        Static::resetForNewProcess();
    }
    ~AppFixture() override {
        if (root) root->dismantle();
        if (opened.window) opened.window->setContentView(nullptr);
        opened = {};
        root.reset();
        Static::resetForNewProcess();
        platform::setEchoToStdout(true);
    }

    void launch() {
        opened = launchVantorel();
        const auto view = std::dynamic_pointer_cast<const ContentView>(opened.hosting->rootView());
        // An ASSERT failing here returns only from launch, so the calling test carries on with
        // root empty.
        ASSERT_TRUE(view);
        root = *view;
    }
    void runIdle() { loop().runUntilIdle(); }

    const std::shared_ptr<DisplaysManager>& manager() const { return root->Displays; }
    const std::shared_ptr<StoreView>& store() const { return root->store(); }
    std::vector<platform::StatusItemRef> statusItems() { return sim.statusBar().items(); }
    std::vector<std::string> linesStartingWith(const std::string& prefix) const {
        return testing_support::linesStartingWith(desktop, prefix);
    }

    platform::ui::OpenedWindow opened;
    std::optional<ContentView> root;
};

}  // namespace vantorel::testing
