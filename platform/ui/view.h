#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/geometry.h"
#include "platform/ui/environment.h"
#include "platform/ui/platform_view.h"

namespace platform::ui {

class View;
using ViewRef = std::shared_ptr<const View>;

// A declarative view: an immutable description that a hosting view turns into platform
// views. A view is made of the views it returns from children(); it may change the
// environment that those children see.
class View {
public:
    virtual ~View() = default;
    virtual std::vector<ViewRef> children() const { return {}; }
    virtual void adjustEnvironment(EnvironmentValues& /*environment*/) const {}
};

// What a representable view is given when its platform view is made or updated.
struct RepresentableContext {
    EnvironmentValues environment;
};

// A view shown through a platform view of its own: the hosting view makes that platform
// view once and updates it at every render.
class ViewRepresentable : public View {
public:
    virtual PlatformViewRef makeView(const RepresentableContext& context) const = 0;
    virtual void updateView(PlatformView& view, const RepresentableContext& context) const = 0;
    // True when the platform view sets its own frame and layout leaves it alone.
    virtual bool keepsOwnFrame() const { return false; }
};

// One line of text.
class Text final : public View {
public:
    explicit Text(std::string text) : text_(std::move(text)) {}
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

}  // namespace platform::ui
