/*
 * Checks the coroutine Task type and how it works with the virtual main loop. A Task does nothing
 * until spawn queues it, and each time it resumes, whether after yieldToMain, sleepFor, a Future
 * or onBackground, it does so as a separate loop item on the loop's thread. Futures come paired
 * with Promises from makeCompletion. A future's await delivers the first result, a failure, or
 * BrokenPromise once every copy of its promise is gone. Frames that never start, or that are still
 * suspended when their loop goes away, are destroyed together with whatever they hold.
 */
#include "platform/runloop/task.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/runloop/completion.h"
#include "platform/runloop/executor.h"
#include "platform/runloop/virtual_main_loop.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

// Members are set up in the order they are declared: loop refers to main's loop, and start records
// the virtual time before any test code runs.
class TaskTest : public ::testing::Test {
protected:
    VirtualMainLoop main;
    RunLoop& loop = main.loop();
    TimePoint start = loop.now();
    std::vector<std::string> log;
};

Task<int> answer(int value) { co_return value; }

// The co_return makes this a coroutine, so the exception comes up at the parent's co_await rather
// than when failing() is called.
Task<int> failing(std::string message) {
    throw std::runtime_error(message);
    co_return 0;
}

Task<std::unique_ptr<int>> box(int value) { co_return std::make_unique<int>(value); }

// sum(n) gives n(n+1)/2 through n nested awaits; sum(2000) is 2001000 and exercises a deep chain.
Task<int> sum(int depth) {
    if (depth == 0) co_return 0;
    co_return depth + co_await sum(depth - 1);
}

TEST_F(TaskTest, IsLazyAndSpawnNeverStartsItBeforeReturning) {
    bool ran = false;
    auto body = [&]() -> Task<void> {
        ran = true;
        co_return;
    };
    Task<void> task = body();
    EXPECT_FALSE(ran);
    // spawn only queues the task, so the body has still not run when spawn returns.
    spawn(std::move(task));
    EXPECT_FALSE(ran);
    loop.runUntilIdle();
    EXPECT_TRUE(ran);
}

TEST_F(TaskTest, AnUnstartedTaskReleasesItsFrame) {
    auto record = std::make_shared<int>(0);
    std::weak_ptr<int> watch = record;
    {
        auto body = [](std::shared_ptr<int> held) -> Task<int> { co_return *held; };
        // The shared_ptr is moved into the coroutine frame, which then holds the only strong
        // reference to it.
        Task<int> task = body(std::move(record));
        EXPECT_FALSE(watch.expired());
    }
    // Destroying a task that never started frees its frame, and with it the captured parameter.
    EXPECT_TRUE(watch.expired());
}

TEST_F(TaskTest, AwaitingAChildDeliversItsValueOrItsException) {
    std::optional<int> value;
    std::string caught;
    int deep = 0;
    int boxed = 0;
    auto body = [&]() -> Task<void> {
        value = co_await answer(42);
        boxed = *co_await box(8);
        try {
            co_await failing("child failed");
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
        deep = co_await sum(2000);
    };
    spawn(body());
    loop.runUntilIdle();
    EXPECT_EQ(value, 42);
    EXPECT_EQ(caught, "child failed");
    EXPECT_EQ(deep, 2000 * 2001 / 2);
    EXPECT_EQ(boxed, 8);
}

TEST_F(TaskTest, ResumesAfterYieldToMainAsALaterLoopItem) {
    std::uint64_t itemBefore = 0;
    std::uint64_t itemAfter = 0;
    std::thread::id resumedOn;
    auto body = [&]() -> Task<void> {
        log.push_back("before");
        itemBefore = loop.itemsRun();
        loop.async([&] { log.push_back("queued meanwhile"); });
        co_await yieldToMain();
        itemAfter = loop.itemsRun();
        resumedOn = std::this_thread::get_id();
        log.push_back("after");
    };
    spawn(body());
    loop.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"before", "queued meanwhile", "after"}));
    // Two loop items run between the reads: first the block queued before the yield, then the
    // task's resumption.
    EXPECT_EQ(itemAfter, itemBefore + 2);
    EXPECT_EQ(resumedOn, std::this_thread::get_id());
}

TEST_F(TaskTest, SleepForResumesFromATimerAtTheVirtualTime) {
    std::vector<TimePoint> woke;
    auto body = [&]() -> Task<void> {
        co_await sleepFor(250ms);
        woke.push_back(loop.now());
        co_await sleepFor(1s);
        woke.push_back(loop.now());
    };
    spawn(body());
    // At 1249ms the first sleep has ended at 250ms, but the second ends at 1250ms, one millisecond
    // later.
    loop.runFor(1249ms);
    EXPECT_EQ(woke, (std::vector<TimePoint>{start + 250ms}));
    loop.runFor(1ms);
    EXPECT_EQ(woke, (std::vector<TimePoint>{start + 250ms, start + 1250ms}));
}

TEST_F(TaskTest, FutureResumesOnTheLoopAsItsOwnItemEvenWhenAlreadyResolved) {
    auto [promise, future] = makeCompletion<std::string>();
    auto [readyPromise, readyFuture] = makeCompletion<int>();
    readyPromise.fulfill(7);
    std::uint64_t resumedItem = 0;
    std::uint64_t fulfilledItem = 0;
    // Init-captures bind the structured bindings by reference, so the lambda uses the test's
    // future objects rather than copies of them.
    auto body = [&, &future = future, &readyFuture = readyFuture]() -> Task<void> {
        const int ready = co_await readyFuture;
        log.push_back("ready " + std::to_string(ready));
        const std::string value = co_await std::move(future);
        resumedItem = loop.itemsRun();
        log.push_back("got " + value);
    };
    spawn(body());
    loop.async([&] { log.push_back("queued before the hop"); });
    loop.runUntilIdle();
    // readyFuture was already fulfilled, yet "ready 7" comes after the block queued behind the
    // spawn, so even a ready future resumes through the loop.
    EXPECT_EQ(log, (std::vector<std::string>{"queued before the hop", "ready 7"}));

    loop.scheduleTimer(1s, false, [&, &promise = promise](Timer&) {
        promise.fulfill("late value");
        fulfilledItem = loop.itemsRun();
        log.push_back("fulfilled");
    });
    loop.runFor(1s);
    EXPECT_EQ(log.back(), "got late value");
    EXPECT_EQ(log[log.size() - 2], "fulfilled");
    // The task resumes in the loop item right after the timer callback that fulfilled the promise,
    // not inside that callback.
    EXPECT_EQ(resumedItem, fulfilledItem + 1);
}

// How a completion ends, and what the awaiting task then sees.
struct CompletionEnd {
    const char* name;
    std::function<void(Promise<int>&)> end;
    std::string seen;
};

class TaskCompletionEndTest : public TaskTest, public ::testing::WithParamInterface<CompletionEnd> {};

TEST_P(TaskCompletionEndTest, TheAwaitingTaskSeesTheOutcomeAfterTheHop) {
    std::string seen = "still waiting";
    // The completion is held in an optional so the test can drop the promise at a point it
    // chooses, just after the case has ended it.
    auto completion = std::make_optional(makeCompletion<int>());
    auto body = [&](Future<int> future) -> Task<void> {
        try {
            seen = "value " + std::to_string(co_await std::move(future));
        } catch (const BrokenPromise&) {
            seen = "broken";
        } catch (const std::exception& e) {
            seen = std::string("error ") + e.what();
        }
    };
    spawn(body(std::move(completion->future)));
    loop.runUntilIdle();
    EXPECT_EQ(seen, "still waiting");

    GetParam().end(completion->promise);
    completion.reset();  // drops the promise
    // Even a broken or fulfilled promise changes nothing until the loop runs the resumption.
    EXPECT_EQ(seen, "still waiting");
    loop.runUntilIdle();
    EXPECT_EQ(seen, GetParam().seen);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TaskCompletionEndTest,
    ::testing::Values(CompletionEnd{"value", [](Promise<int>& p) { p.fulfill(5); }, "value 5"},
                      CompletionEnd{"error",
                                    [](Promise<int>& p) {
                                        p.fail(std::make_exception_ptr(std::runtime_error("no frame")));
                                    },
                                    "error no frame"},
                      CompletionEnd{"dropped", [](Promise<int>&) {}, "broken"},
                      CompletionEnd{"droppedCopy",
                                    [](Promise<int>& p) {
                                        // The copy shares its state with the original, so
                                        // fulfilling through it reaches the same future before
                                        // both copies are dropped.
                                        Promise<int> copy = p;
                                        copy.fulfill(9);
                                    },
                                    "value 9"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TaskTest, PromiseKeepsTheFirstResultAndRefusesBadInput) {
    auto [promise, future] = makeCompletion<int>();
    EXPECT_TRUE(promise.fulfill(1));
    EXPECT_FALSE(promise.fulfill(2));
    EXPECT_FALSE(promise.fail(std::make_exception_ptr(std::runtime_error("late"))));
    // A null exception_ptr is rejected with an exception instead of being recorded as a failure.
    EXPECT_THROW(promise.fail(nullptr), std::invalid_argument);
    EXPECT_TRUE(future.isReady());

    std::optional<int> value;
    std::string second;
    auto body = [&, &future = future]() -> Task<void> {
        value = co_await future;
        try {
            // Awaiting the same Future a second time throws logic_error.
            co_await future;
        } catch (const std::logic_error& e) {
            second = e.what();
        }
    };
    spawn(body());
    loop.runUntilIdle();
    EXPECT_EQ(value, 1);
    EXPECT_EQ(second, "a Future can be awaited only once");
}

TEST_F(TaskTest, AnUncaughtExceptionInASpawnedTaskIsReportedAndTheLoopGoesOn) {
    auto body = []() -> Task<void> {
        co_await yieldToMain();
        throw std::runtime_error("capture failed");
    };
    spawn(body());
    loop.scheduleTimer(1s, false, [&](Timer&) { log.push_back("later work"); });

    ::testing::internal::CaptureStderr();
    loop.runFor(1s);
    const std::string err = ::testing::internal::GetCapturedStderr();

    // spawn reports the escaped exception on stderr with this prefix, and the timer queued after
    // it still runs.
    EXPECT_NE(err.find("platform::spawn: a task ended with an uncaught exception: capture failed"),
              std::string::npos)
        << err;
    EXPECT_EQ(log, (std::vector<std::string>{"later work"}));
}

// A default-constructed Task is empty, and spawn throws for it.
TEST_F(TaskTest, RefusesAnEmptyTask) { EXPECT_THROW(spawn(Task<void>{}), std::invalid_argument); }

TEST(TaskLifetimeTest, TasksStillSuspendedGoAwayWithTheirLoop) {
    auto record = std::make_shared<int>(0);
    std::weak_ptr<int> watch = record;
    std::optional<Promise<int>> never;
    bool finished = false;
    {
        VirtualMainLoop main;
        auto completion = makeCompletion<int>();
        // The promise copy outlives the loop, so the test can resolve it after the waiter's frame
        // is gone.
        never = completion.promise;
        auto waiter = [&finished](std::shared_ptr<int> held, Future<int> future) -> Task<void> {
            *held += co_await std::move(future);
            finished = true;
        };
        auto sleeper = [](std::shared_ptr<int> held) -> Task<void> {
            co_await sleepFor(1h);
            ++*held;
        };
        spawn(waiter(record, std::move(completion.future)));
        spawn(sleeper(record));
        main.loop().runUntilIdle();
        // Spawned but never started: the queued block owns the frame.
        spawn(sleeper(record));
        // From here on, only the three task frames hold the record.
        record.reset();
        EXPECT_FALSE(watch.expired());
    }
    // Destroying the loop frees the waiting, sleeping and never-started frames, and the record
    // along with them.
    EXPECT_TRUE(watch.expired());
    // The waiter withdrew: resolving now resumes nothing.
    EXPECT_TRUE(never->fulfill(1));
    EXPECT_FALSE(finished);
}

TEST_F(TaskTest, VoidAndMoveOnlyCompletions) {
    auto done = makeCompletion<void>();
    auto boxed = makeCompletion<std::unique_ptr<int>>();
    int got = 0;
    bool finished = false;
    auto body = [&]() -> Task<void> {
        // A void future gives no value; awaiting it only waits for fulfil().
        co_await std::move(done.future);
        got = *co_await std::move(boxed.future);
        finished = true;
    };
    spawn(body());
    loop.runUntilIdle();
    done.promise.fulfill();
    boxed.promise.fulfill(std::make_unique<int>(3));
    loop.runUntilIdle();
    EXPECT_TRUE(finished);
    EXPECT_EQ(got, 3);
}

TEST_F(TaskTest, OnBackgroundRunsTheWorkAsALoopItemInVirtualMode) {
    std::optional<int> value;
    std::string error;
    std::thread::id workedOn;
    bool voidWorkRan = false;
    auto body = [&]() -> Task<void> {
        co_await onBackground([&] { voidWorkRan = true; });
        value = co_await onBackground([&] {
            workedOn = std::this_thread::get_id();
            return 6 * 7;
        });
        try {
            co_await onBackground([]() -> int { throw std::runtime_error("decode failed"); });
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
    };
    spawn(body());
    loop.runUntilIdle();
    EXPECT_EQ(value, 42);
    EXPECT_EQ(error, "decode failed");
    // In virtual mode the work runs as a loop item on the test's own thread, not on a background
    // thread.
    EXPECT_EQ(workedOn, std::this_thread::get_id());
    EXPECT_TRUE(voidWorkRan);
}

}  // namespace
}  // namespace platform
