#pragma once

#include <vector>

#include "platform/ui/view.h"

namespace vantorel {

// The missing-permission notice: one picture.
class NoRecordingPermissionView final : public platform::ui::View {
public:
    static constexpr const char* kAsset = "No screen recording permission";
    std::vector<platform::ui::ViewRef> children() const override;
};

// The welcome notice: one picture.
class ThankYouBannerView final : public platform::ui::View {
public:
    static constexpr const char* kAsset = "welcome_banner";
    std::vector<platform::ui::ViewRef> children() const override;
};

}  // namespace vantorel
