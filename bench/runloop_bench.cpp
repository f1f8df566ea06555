/*
 * Measures the run loop's basic costs on a VirtualMainLoop: blocks posted to the main queue and
 * drained, repeating timers over a second of loop time, a coroutine hopping through the main
 * queue, and a channel fed from another thread to a task on the loop. Each benchmark makes its own
 * loop and reports items processed, so results compare per item.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "platform/runloop/channel.h"
#include "platform/runloop/run_loop.h"
#include "platform/runloop/task.h"
#include "platform/runloop/virtual_main_loop.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

// Queue a batch of blocks on the main queue and run them.
void BM_AsyncAndRun(benchmark::State& state) {
    VirtualMainLoop main;
    const auto batch = state.range(0);
    std::int64_t ran = 0;
    for (auto _ : state) {
        // The whole batch is posted before one drain, so Arg(1) shows the cost of each call and
        // Arg(1000) the cost of each block when many are queued.
        for (std::int64_t i = 0; i < batch; ++i) main.loop().async([&ran] { ++ran; });
        main.loop().runUntilIdle();
    }
    benchmark::DoNotOptimize(ran);
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_AsyncAndRun)->Arg(1)->Arg(1000);

// One second of a 45 Hz frame timer alongside other repeating timers.
void BM_FrameTimerSecond(benchmark::State& state) {
    VirtualMainLoop main;
    std::int64_t fired = 0;
    main.loop().scheduleTimer(1.0 / 45.0, true, [&fired](Timer&) { ++fired; });
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        // The extra timers have periods of 10 ms, 11 ms and so on; with Arg(50) the last one is 59
        // ms. All of them count into fired.
        main.loop().scheduleTimer(0.01 + 0.001 * static_cast<double>(i), true, [&fired](Timer&) { ++fired; });
    }
    for (auto _ : state) main.loop().runFor(1s);
    benchmark::DoNotOptimize(fired);
    // Items are every timer callback over all iterations, the 45 Hz one included.
    state.SetItemsProcessed(fired);
}
BENCHMARK(BM_FrameTimerSecond)->Arg(0)->Arg(50);

// A task hopping through the main queue: one co_await yieldToMain per item.
void BM_TaskHop(benchmark::State& state) {
    VirtualMainLoop main;
    const auto hops = state.range(0);
    for (auto _ : state) {
        auto body = [hops]() -> Task<void> {
            for (std::int64_t i = 0; i < hops; ++i) co_await yieldToMain();
        };
        spawn(body());
        main.loop().runUntilIdle();
    }
    state.SetItemsProcessed(state.iterations() * hops);
}
BENCHMARK(BM_TaskHop)->Arg(1000);

// Values from one producer thread to a consumer task on the loop.
void BM_ChannelFromThread(benchmark::State& state) {
    VirtualMainLoop main;
    const auto count = state.range(0);
    for (auto _ : state) {
        auto channel = Channel<std::int64_t>::make();
        std::int64_t total = 0;
        bool done = false;
        auto consumer = [&]() -> Task<void> {
            while (auto v = co_await channel->next()) total += *v;
            done = true;
        };
        spawn(consumer());
        std::thread producer([&] {
            for (std::int64_t i = 0; i < count; ++i) channel->yield(i);
            channel->finish();
        });
        // Waits on done rather than on idle, since the loop can run out of work before the
        // producer thread's values arrive.
        main.loop().runUntilCondition([&] { return done; });
        // The producer is joined before the channel and the locals it uses leave scope.
        producer.join();
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ChannelFromThread)->Arg(10000);

}  // namespace
}  // namespace platform
