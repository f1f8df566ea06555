/*
 * Checks how screen samples become captured frames and how a capture engine runs its stream, on
 * the simulated capture service. frameFromSampleBuffer is fed one complete sample, spoiled in one
 * way per parameter case. The stream output's didOutputSampleBuffer is checked to pass on only
 * valid screen samples. The engine tests call makeFrameStream, let the virtual clock run, then
 * call endCapture, and read the frame stream without waiting to see which frames, errors and ends
 * reach it, and in what order. Faults set on the sim capture before a call make the stream's
 * add-output, stop, creation or update fail.
 */
#include "src/capture/capture_engine.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/platform.h"
#include "platform/sim/sim_capture_stream.h"
#include "src/capture/capture_engine_stream_output.h"
#include "tests/capture/capture_fixture.h"

namespace vantorel::testing {
namespace {

namespace info = platform::frame_info;
using platform::Dictionary;
using platform::List;
using platform::SampleBuffer;
using platform::Value;
using platform::sim::SimCapture;

// A complete screen sample with everything a frame needs.
SampleBuffer completeSample() {
    // An 8 x 4 surface whose content rectangle covers 4 x 2, with status 0; each spoiling case
    // below changes one of these and expects no frame.
    SampleBuffer s;
    auto surface = std::make_shared<platform::Surface>(platform::Image::solid(8, 4, {1, 2, 3, 255}));
    s.imageBuffer = std::make_shared<platform::PixelBuffer>(surface);
    s.attachments = List{Value(Dictionary{{info::kStatus, Value(0)},
                                          {info::kContentRect, Value(platform::rectDictionary({0, 0, 4, 2}))},
                                          {info::kContentScale, Value(1.0)},
                                          {info::kScaleFactor, Value(2.0)}})};
    return s;
}

// Copies the first attachment's dictionary, sets or removes the key, and puts back a list holding
// only that dictionary, so it needs the first attachment to be a dictionary.
void setInfo(SampleBuffer& s, const char* key, std::optional<Value> v) {
    Dictionary d = *s.attachments->front().dictionary();
    if (v) {
        d[key] = *v;
    } else {
        d.erase(key);
    }
    s.attachments = List{Value(std::move(d))};
}

struct SampleCase {
    const char* what;
    std::function<void(SampleBuffer&)> spoil;
};

class FrameFromSampleTest : public CaptureFixture, public ::testing::WithParamInterface<SampleCase> {};

TEST_P(FrameFromSampleTest, GivesNoFrameWhenAnythingIsMissing) {
    SampleBuffer s = completeSample();
    GetParam().spoil(s);
    EXPECT_FALSE(CaptureEngineStreamOutput::frameFromSampleBuffer(s)) << GetParam().what;
}

// Types count as well as presence: a status of 0.0 or a scale factor of the integer 2 fails just
// as a missing key does.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameFromSampleTest,
    ::testing::Values(
        SampleCase{"idle status", [](SampleBuffer& s) { setInfo(s, info::kStatus, Value(1)); }},
        SampleCase{"started status", [](SampleBuffer& s) { setInfo(s, info::kStatus, Value(4)); }},
        SampleCase{"no status", [](SampleBuffer& s) { setInfo(s, info::kStatus, std::nullopt); }},
        SampleCase{"a status that is not an integer",
                   [](SampleBuffer& s) { setInfo(s, info::kStatus, Value(0.0)); }},
        SampleCase{"no attachments", [](SampleBuffer& s) { s.attachments.reset(); }},
        SampleCase{"an empty attachment list", [](SampleBuffer& s) { s.attachments = List{}; }},
        SampleCase{"a first attachment that is no dictionary",
                   [](SampleBuffer& s) { s.attachments = List{Value(3)}; }},
        SampleCase{"no image buffer", [](SampleBuffer& s) { s.imageBuffer.reset(); }},
        SampleCase{"no content rectangle",
                   [](SampleBuffer& s) { setInfo(s, info::kContentRect, std::nullopt); }},
        SampleCase{"a content rectangle without its height",
                   [](SampleBuffer& s) {
                       setInfo(s, info::kContentRect, Value(Dictionary{{"X", 0}, {"Y", 0}, {"Width", 4}}));
                   }},
        SampleCase{"no content scale",
                   [](SampleBuffer& s) { setInfo(s, info::kContentScale, std::nullopt); }},
        SampleCase{"a scale factor that is not floating-point",
                   [](SampleBuffer& s) { setInfo(s, info::kScaleFactor, Value(2)); }}));

// Three seconds of virtual time pass first, so the capture time is checked against a clock that
// has moved. The frame shares the sample's surface and pixel buffer and carries no display id.
TEST_F(CaptureFixture, ACompleteSampleGivesAFrameStampedWithTheTime) {
    runFor(3);
    const SampleBuffer s = completeSample();
    const auto frame = CaptureEngineStreamOutput::frameFromSampleBuffer(s);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->surface, s.imageBuffer->surface());
    EXPECT_EQ(frame->pixelBuffer, s.imageBuffer);
    EXPECT_EQ(frame->contentRect, (platform::Rect{0, 0, 4, 2}));
    EXPECT_EQ(frame->contentScale, 1.0);
    EXPECT_EQ(frame->scaleFactor, 2.0);
    EXPECT_FALSE(frame->displayID);
    EXPECT_EQ(frame->captureTime, platform::current().clock->secondsSince1970());
}

// An invalid screen sample and a valid audio sample are both dropped; only the valid screen sample
// reaches the handler.
TEST_F(CaptureFixture, OnlyValidScreenSamplesReachTheHandler) {
    auto output = std::make_shared<CaptureEngineStreamOutput>(FrameStream::make());
    int frames = 0;
    output->capturedFrameHandler = [&](CapturedFrame) { ++frames; };
    auto stream = capture().makeStream({}, {}, nullptr);
    auto invalid = std::make_shared<SampleBuffer>(completeSample());
    invalid->valid = false;
    output->didOutputSampleBuffer(*stream, invalid, platform::StreamOutputType::Screen);
    output->didOutputSampleBuffer(*stream, std::make_shared<SampleBuffer>(completeSample()),
                                  platform::StreamOutputType::Audio);
    EXPECT_EQ(frames, 0);
    output->didOutputSampleBuffer(*stream, std::make_shared<SampleBuffer>(completeSample()),
                                  platform::StreamOutputType::Screen);
    EXPECT_EQ(frames, 1);
}

// Asks for display 1 at 2880 x 1800 pixels and at most 5 frames a second.
class CaptureEngineTest : public CaptureFixture {
protected:
    platform::ContentFilter filter() const { return platform::ContentFilter{displayFor(1), {}, {}}; }
    platform::StreamConfiguration configuration() const {
        platform::StreamConfiguration c;
        c.width = 2880;
        c.height = 1800;
        c.minimumFrameInterval = {1, 5};
        return c;
    }
    // Runs the loop to idle so that the end has finished before the caller reads the frame stream.
    void end() {
        platform::spawn(engine->endCapture());
        runIdle();
    }
    // The next value of a frame stream without waiting: "frame", "end", "none" or the error.
    static std::string next(FrameStream& frames) {
        try {
            if (frames.tryNext()) return "frame";
        } catch (const std::exception& e) {
            return e.what();
        }
        return frames.isFinished() ? "end" : "none";
    }

    std::shared_ptr<CaptureEngine> engine = CaptureEngine::make();
};

TEST_F(CaptureEngineTest, SamplesArriveOnTheLabelledQueue) {
    EXPECT_EQ(engine->videoSampleBufferQueue->label(), "org.pellworth.Vantorel.VideoSampleBufferQueue");
}

// One frame comes at the start and one after the screen changes; an unchanged screen adds none.
// Ending drains both frames before the end mark, stops the sim stream, and keeps the engine's
// stream.
TEST_F(CaptureEngineTest, EveryBufferedFrameComesBeforeTheEnd) {
    const auto frames = engine->makeFrameStream(configuration(), filter());
    ASSERT_EQ(engine->continuation(), frames);
    runFor(0.25);
    changeScreen(5);
    runFor(0.2);
    runFor(0.2);  // idle: nothing more
    EXPECT_EQ(frames->buffered(), 2u);
    end();
    EXPECT_EQ(next(*frames), "frame");
    EXPECT_EQ(next(*frames), "frame");
    EXPECT_EQ(next(*frames), "end");
    EXPECT_TRUE(streams()[0]->stopped);
    // The stream and the handle stay; a second end changes nothing.
    EXPECT_TRUE(engine->stream);
    end();
    EXPECT_EQ(next(*frames), "end");
}

// The error of a failed add-output is given once and then the end; the later endCapture does not
// put a plain end before it.
TEST_F(CaptureEngineTest, RefusedOutputEndsTheNewFrameStreamWithItsErrorOnce) {
    capture().faults().addOutputFails = true;
    const auto frames = engine->makeFrameStream(configuration(), filter());
    EXPECT_TRUE(engine->stream);  // kept although it never started
    EXPECT_FALSE(streams()[0]->started);
    end();  // a later normal end does not replace the error
    EXPECT_EQ(next(*frames), SimCapture::kOutputRefused);
    EXPECT_EQ(next(*frames), "end");
}

// A refused stop replaces the plain end with the stop error.
TEST_F(CaptureEngineTest, FailedStopEndsTheFrameStreamWithItsError) {
    const auto frames = engine->makeFrameStream(configuration(), filter());
    runIdle();
    capture().faults().stopFails = true;
    end();
    EXPECT_EQ(next(*frames), SimCapture::kStopRefused);
}

// Each stream's error goes to the frame stream made with it, even after a newer makeFrameStream
// has replaced the engine's stream.
TEST_F(CaptureEngineTest, AnOlderStreamsErrorEndsOnlyItsOwnFrameStream) {
    const auto older = engine->makeFrameStream(configuration(), filter());
    const auto olderStream = std::dynamic_pointer_cast<platform::sim::SimCaptureStream>(engine->stream);
    ASSERT_TRUE(olderStream);
    const auto newer = engine->makeFrameStream(configuration(), filter());
    runIdle();
    ASSERT_TRUE(olderStream->failWithError("older one failed"));
    runFor(0.25);
    EXPECT_EQ(next(*older), "older one failed");
    EXPECT_EQ(next(*newer), "frame");  // the newer stream goes on
    EXPECT_EQ(next(*newer), "none");
}

// With no stream the engine still hands out a frame stream, which stays open with no frames until
// endCapture finishes it.
TEST_F(CaptureEngineTest, EndWithoutAStream) {
    end();  // nothing at all yet: nothing to end
    EXPECT_FALSE(engine->continuation());
    capture().faults().makeStreamFails = true;
    const auto frames = engine->makeFrameStream(configuration(), filter());
    EXPECT_FALSE(engine->stream);
    EXPECT_EQ(next(*frames), "none");  // open, without frames
    end();
    EXPECT_EQ(next(*frames), "end");
}

// Settings still reach a stream that was ended. The second push is refused at the configuration
// step and logged once with the sim's message, and the filter update after it is skipped.
TEST_F(CaptureEngineTest, SettingsReachEvenAStoppedStreamAndRefusalsAreLogged) {
    engine->makeFrameStream(configuration(), filter());
    runIdle();
    end();
    auto changed = configuration();
    changed.minimumFrameInterval = {1, 25};
    platform::spawn(engine->applyStreamSettings(changed, filter()));
    runIdle();
    EXPECT_EQ(streams()[0]->configuration.minimumFrameInterval, (platform::TimeValue{1, 25}));
    EXPECT_EQ(streams()[0]->filterUpdates, 1);
    EXPECT_TRUE(linesStartingWith("log: ").empty());

    capture().faults().updateFails = true;
    platform::spawn(engine->applyStreamSettings(configuration(), filter()));
    runIdle();
    EXPECT_EQ(linesStartingWith("log: "),
              (std::vector<std::string>{std::string("log: Failed to update the stream session: ") +
                                        SimCapture::kUpdateRefused}));
    EXPECT_EQ(streams()[0]->filterUpdates, 1);  // the filter is not tried after a refused configuration
}

}  // namespace
}  // namespace vantorel::testing
