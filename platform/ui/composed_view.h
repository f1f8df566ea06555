#pragma once

#include <memory>
#include <vector>

#include "platform/ui/state.h"
#include "platform/ui/view.h"

namespace platform::ui {

// A view made of other views: its body is asked for anew at every render, so it shows its
// state as it is then. A hosting view that shows it renders again when one of the cells
// it names changes.
class ComposedView : public View {
public:
    virtual ViewRef body() const = 0;
    // The state cells the body reads.
    virtual std::vector<std::shared_ptr<StateCellBase>> stateCells() const { return {}; }
    std::vector<ViewRef> children() const final { return {body()}; }
};

}  // namespace platform::ui
