#include "src/scene/capture_preview.h"

namespace vantorel {

CapturePreview::CapturePreview()
    : captureView(std::make_shared<CaptureView>()), cells_(std::make_shared<Cells>()) {}

void CapturePreview::CaptureView::loadApps(const std::shared_ptr<Display>& display) {
    stripsLoaded.push_back(display);
}

void CapturePreview::updateDisplay(const std::shared_ptr<Display>& display) { cells_->display = display; }

void CapturePreview::moveCamera(int side, double points) {
    cells_->moves.push_back(CameraMove{side, points});
}

}  // namespace vantorel
