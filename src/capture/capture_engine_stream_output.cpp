/*
 * Turns the capture stream's screen samples into CapturedFrame values for the handler, and reports
 * a stop of the stream as the end of its frame stream. didOutputSampleBuffer drops invalid and
 * non-screen samples, then frameFromSampleBuffer checks the first attachment dictionary and builds
 * the frame only when every field is present. A stop always ends the frame stream with an error,
 * so the recorder's frame loop treats it as a failure.
 */
#include "src/capture/capture_engine_stream_output.h"

#include <stdexcept>

#include "platform/base/clock.h"
#include "platform/platform.h"

namespace vantorel {

namespace {

// Only a Double entry counts; a missing key or a value of any other kind gives nothing and is not
// converted.
std::optional<double> floatingPoint(const platform::Dictionary& info, const char* key) {
    const auto it = info.find(key);
    if (it == info.end() || it->second.kind() != platform::Value::Kind::Double) return std::nullopt;
    return it->second.toDouble();
}

}  // namespace

void CaptureEngineStreamOutput::didOutputSampleBuffer(platform::Stream& /*stream*/,
                                                      const platform::SampleBufferRef& sample,
                                                      platform::StreamOutputType type) {
    if (!sample || !sample->isValid()) return;
    if (type != platform::StreamOutputType::Screen) return;
    auto frame = frameFromSampleBuffer(*sample);
    if (frame && capturedFrameHandler) capturedFrameHandler(std::move(*frame));
}

void CaptureEngineStreamOutput::didStopWithError(platform::Stream& /*stream*/, std::exception_ptr error) {
    // A stop without an error still ends the frame stream with one, so the recorder's frame loop
    // always sees a stop as a failure.
    continuation->finish(error ? std::move(error)
                               : std::make_exception_ptr(std::runtime_error("stream stopped")));
}

std::optional<CapturedFrame> CaptureEngineStreamOutput::frameFromSampleBuffer(
    const platform::SampleBuffer& sample) {
    namespace info = platform::frame_info;
    // Only the first attachment dictionary is read; any further ones are ignored.
    if (!sample.attachments || sample.attachments->empty()) return std::nullopt;
    const platform::Dictionary* attachments = sample.attachments->front().dictionary();
    if (attachments == nullptr) return std::nullopt;

    // The status must be an Integer equal to Complete; any other status, or a value of another
    // kind, drops the sample.
    const auto status = attachments->find(info::kStatus);
    if (status == attachments->end() || status->second.kind() != platform::Value::Kind::Integer ||
        status->second.toInteger() != static_cast<std::int64_t>(platform::FrameStatus::Complete))
        return std::nullopt;

    const platform::PixelBufferRef& pixelBuffer = sample.imageBuffer;
    if (!pixelBuffer || !pixelBuffer->surface()) return std::nullopt;

    const auto rectEntry = attachments->find(info::kContentRect);
    if (rectEntry == attachments->end()) return std::nullopt;
    // The rect entry must parse as a rectangle; a present but unparsable one also drops the
    // sample.
    const auto contentRect = platform::rectFromDictionary(rectEntry->second);
    if (!contentRect) return std::nullopt;

    const auto contentScale = floatingPoint(*attachments, info::kContentScale);
    const auto scaleFactor = floatingPoint(*attachments, info::kScaleFactor);
    if (!contentScale || !scaleFactor) return std::nullopt;

    CapturedFrame frame;
    frame.surface = pixelBuffer->surface();
    frame.contentRect = *contentRect;
    frame.contentScale = *contentScale;
    frame.scaleFactor = *scaleFactor;
    frame.pixelBuffer = pixelBuffer;
    // Stamped with the wall clock when the frame is built on the sample queue.
    frame.captureTime = platform::current().clock->secondsSince1970();
    return frame;
}

}  // namespace vantorel
