/*
 * Tests Promise and Future pairs from makeCompletion, and onBackground and runInBackground, when
 * work is resolved or run off the loop thread. Sixty tasks await futures whose promises are
 * fulfilled, failed or dropped on worker threads; each must see its value, the error text or
 * BrokenPromise and go on on the loop thread. Under RealThreads, background jobs must run on pool
 * threads while their tasks resume on the loop, and leaving the mode must finish jobs already
 * handed in.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/runloop/completion.h"
#include "platform/runloop/executor.h"
#include "platform/runloop/task.h"
#include "platform/runloop/threading_mode.h"
#include "platform/runloop/virtual_main_loop.h"

namespace platform {
namespace {

class CompletionThreadsTest : public ::testing::Test {
protected:
    VirtualMainLoop main;
    RunLoop& loop = main.loop();
    // Fixture members are built on the test thread, which is the thread the loop runs on, so this
    // records the loop thread.
    std::thread::id loopThread = std::this_thread::get_id();
};

// Each waiter notes what it got and on which thread it went on; touched on the loop only.
struct Outcome {
    std::string seen;
    bool onLoopThread = false;
};

// Reduces each result to a string: the value as digits, "broken" for BrokenPromise, otherwise the
// exception text; BrokenPromise is caught first so it is told apart from other failures.
Task<void> awaitInto(Future<int> future, Outcome& outcome, int& done) {
    try {
        outcome.seen = std::to_string(co_await std::move(future));
    } catch (const BrokenPromise&) {
        outcome.seen = "broken";
    } catch (const std::exception& e) {
        outcome.seen = e.what();
    }
    outcome.onLoopThread = RunLoop::main().isLoopThread();
    ++done;
}

TEST_F(CompletionThreadsTest, CompletionsResolvedOnOtherThreadsResumeTheirTasksOnTheLoop) {
    constexpr int kTasks = 60;
    std::vector<Outcome> outcomes(kTasks);
    std::vector<Promise<int>> promises;
    int done = 0;
    for (int i = 0; i < kTasks; ++i) {
        auto completion = makeCompletion<int>();
        promises.push_back(completion.promise);
        spawn(awaitInto(std::move(completion.future), outcomes[i], done));
    }
    // Every task is waiting before the results come.
    loop.runUntilIdle();

    std::vector<std::thread> workers;
    for (int i = 0; i < kTasks; ++i) {
        // The promise moves into the worker; for i % 3 == 2 it is destroyed when the lambda ends,
        // on that worker thread, which breaks its future.
        workers.emplace_back([i, promise = std::move(promises[i])]() mutable {
            switch (i % 3) {
                case 0:
                    promise.fulfill(i);
                    break;
                case 1:
                    promise.fail(std::make_exception_ptr(std::runtime_error("failed " + std::to_string(i))));
                    break;
                default:
                    break;  // dropped here, on this thread
            }
        });
    }
    promises.clear();
    loop.runUntilCondition([&] { return done == kTasks; });
    for (auto& w : workers) w.join();

    for (int i = 0; i < kTasks; ++i) {
        // For example task 6 expects "6", task 4 "failed 4" and task 5 "broken".
        const std::string expected = i % 3 == 0   ? std::to_string(i)
                                     : i % 3 == 1 ? "failed " + std::to_string(i)
                                                  : "broken";
        EXPECT_EQ(outcomes[i].seen, expected) << "task " << i;
        EXPECT_TRUE(outcomes[i].onLoopThread) << "task " << i;
    }
}

TEST_F(CompletionThreadsTest, BackgroundWorkRunsOffTheLoopAndTheTaskGoesOnOnTheLoop) {
    ScopedThreadingMode real(ThreadingMode::RealThreads);
    constexpr int kTasks = 16;
    int done = 0;
    std::vector<std::thread::id> workedOn(kTasks);
    std::vector<std::thread::id> resumedOn(kTasks);
    std::vector<int> values(kTasks, -1);
    std::string error;

    auto body = [&](int i) -> Task<void> {
        // The lambda runs on a pool thread and its result becomes the awaited value, for example 9
        // for task 3.
        values[i] = co_await onBackground([&workedOn, i] {
            workedOn[i] = std::this_thread::get_id();
            return i * i;
        });
        resumedOn[i] = std::this_thread::get_id();
        if (i == 0) {
            try {
                // The exception thrown on the pool thread is rethrown at this co_await in task 0,
                // on the loop.
                co_await onBackground([]() -> int { throw std::runtime_error("scale failed"); });
            } catch (const std::runtime_error& e) {
                error = e.what();
            }
        }
        ++done;
    };
    for (int i = 0; i < kTasks; ++i) spawn(body(i));
    loop.runUntilCondition([&] { return done == kTasks; });

    for (int i = 0; i < kTasks; ++i) {
        EXPECT_EQ(values[i], i * i);
        EXPECT_NE(workedOn[i], loopThread);
        EXPECT_EQ(resumedOn[i], loopThread);
    }
    EXPECT_EQ(error, "scale failed");
}

TEST_F(CompletionThreadsTest, LeavingRealThreadsModeFinishesTheJobsAlreadyHandedIn) {
    std::atomic<int> finished{0};
    {
        ScopedThreadingMode real(ThreadingMode::RealThreads);
        for (int i = 0; i < 100; ++i) runInBackground([&] { ++finished; });
    }
    // Read right after the scope closes, so 100 holds only if leaving RealThreads waited for every
    // job handed in.
    EXPECT_EQ(finished.load(), 100);
}

}  // namespace
}  // namespace platform
