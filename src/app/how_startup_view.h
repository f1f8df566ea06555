#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/composed_view.h"
#include "platform/ui/state.h"

namespace vantorel {

// The instructions for opening at login on systems without a login-item service for the
// program: where to add it by hand, and a Terminal command that does it, which the user may
// edit and copy.
class HowStartupView final : public platform::ui::ComposedView {
public:
    static constexpr const char* kCopyLabel = "Copy to clipboard and open terminal ";
    static constexpr const char* kFieldPrompt = "Terminal command";

    // Builds the command anew.
    HowStartupView();

    // The shell line that runs the login-item AppleScript through osascript. The script
    // stands in single quotes; the only outside text in it, the application's path, is
    // percent-encoded and so holds no quote that could end them.
    static std::string terminalCommand();

    platform::ui::ViewRef body() const override;
    std::vector<std::shared_ptr<platform::ui::StateCellBase>> stateCells() const override {
        return {addToLoginItems.cell()};
    }
    // Puts the field's text, and only that, on the pasteboard and opens Terminal.
    void copyAndOpenTerminal() const;

    platform::ui::State<std::string> addToLoginItems;
};

}  // namespace vantorel
