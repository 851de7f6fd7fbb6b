// The simulated world's virtual clock, driven through the platform's own clock and
// thread operations, as the program's code uses them.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/app.h"
#include "platform/clock.h"
#include "platform/sim/sim.h"

namespace {

using namespace std::chrono_literals;
using platform::sim::World;

// Who woke up, and when (milliseconds of virtual time since the world began).
struct WakeLog {
    using Entry = std::pair<std::int64_t, std::string>;
    std::mutex mutex;
    std::vector<Entry> entries;

    void add(std::string who) {
        auto t = platform::read_monotonic_clock();
        std::lock_guard lock(mutex);
        entries.emplace_back((t.ns - World::START.ns) / 1'000'000, std::move(who));
    }
    std::vector<Entry> copy() {
        std::lock_guard lock(mutex);
        return entries;
    }
};

platform::Thread start(std::function<void()> body) {
    auto t = platform::start_thread(std::move(body));
    EXPECT_TRUE(t.ok());
    return t.ok() ? t.value() : platform::Thread();
}

TEST(VirtualClock, TwoThreadsSleepTenVirtualMinutesInStrictOrder) {
    World world;
    auto log = std::make_shared<WakeLog>();
    auto a = start([log] {
        for (int i = 0; i < 600; ++i) {
            platform::pause_current_thread(1s);
            log->add("a");
        }
    });
    world.run_for(0s);  // "a" is asleep before "b" goes to sleep
    auto b = start([log] {
        for (int i = 0; i < 85; ++i) {
            platform::pause_current_thread(7s);
            log->add("b");
        }
    });

    world.run_for(10min);

    EXPECT_EQ(world.now(), World::START + 10min);
    EXPECT_EQ(platform::read_monotonic_clock(), World::START + 10min);
    EXPECT_EQ(platform::read_wall_clock_since_epoch(), World::WALL_AT_START + 10min);
    // At a shared instant the thread that has slept longer wakes first: "b" went to sleep
    // six seconds before "a" did.
    std::vector<WakeLog::Entry> expected;
    for (int s = 1; s <= 600; ++s) {
        if (s % 7 == 0 && s / 7 <= 85) {
            expected.emplace_back(s * 1000, "b");
        }
        expected.emplace_back(s * 1000, "a");
    }
    EXPECT_EQ(log->copy(), expected);
    EXPECT_TRUE(platform::wait_for_thread(a).ok());
    EXPECT_TRUE(platform::wait_for_thread(b).ok());
}

TEST(VirtualClock, WakeUpsComeInTimeOrderThenInTheOrderOfSleeping) {
    World world;
    auto log = std::make_shared<WakeLog>();
    const std::vector<std::chrono::seconds> sleeps{3s, 1s, 2s, 1s};
    std::vector<platform::Thread> threads;
    for (std::size_t i = 0; i < sleeps.size(); ++i) {
        threads.push_back(start([log, i, d = sleeps[i]] {
            platform::pause_current_thread(d);
            log->add(std::to_string(i));
        }));
        world.run_for(0s);  // asleep before the next one starts
    }

    world.run_for(5s);

    std::vector<WakeLog::Entry> expected{{1000, "1"}, {1000, "3"}, {2000, "2"}, {3000, "0"}};
    EXPECT_EQ(log->copy(), expected);
    for (auto& t : threads) {
        EXPECT_TRUE(platform::wait_for_thread(t).ok());
    }
}

TEST(VirtualClock, RunUntilReturnsAtTheLimitOnceEveryDueWakeUpHasBeenWorkedOff) {
    World world;
    auto log = std::make_shared<WakeLog>();
    // Every tick starts a helper thread that never sleeps: the world is at rest only once
    // the helper has ended too.
    auto ticker = start([log] {
        for (int i = 0; i < 3; ++i) {
            platform::pause_current_thread(5s);
            log->add("tick");
            auto helper = platform::start_thread([log] {
                volatile std::uint64_t sum = 0;
                for (int k = 0; k < 200'000; ++k) {
                    sum = sum + static_cast<std::uint64_t>(k);
                }
                log->add("helper");
            });
            if (helper.ok()) {
                platform::detach_thread(helper.value());
            }
        }
    });

    world.run_until(World::START + 12s);
    EXPECT_EQ(world.now(), World::START + 12s);
    std::vector<WakeLog::Entry> expected{
        {5000, "tick"}, {5000, "helper"}, {10000, "tick"}, {10000, "helper"}};
    EXPECT_EQ(log->copy(), expected);

    world.run_until(World::START + 15s);
    EXPECT_EQ(world.now(), World::START + 15s);
    expected.insert(expected.end(), {{15000, "tick"}, {15000, "helper"}});
    EXPECT_EQ(log->copy(), expected);
    EXPECT_TRUE(platform::wait_for_thread(ticker).ok());
}

TEST(VirtualClock, TheTestThreadsOwnSleepLetsTheWorldRunToItsWakeUp) {
    World world;
    auto log = std::make_shared<WakeLog>();
    auto t = start([log] {
        platform::pause_current_thread(1500ms);
        log->add("thread");
    });

    platform::pause_current_thread(2s);

    EXPECT_EQ(world.now(), World::START + 2s);
    EXPECT_EQ(platform::elapsed_since_instant(World::START), 2s);
    EXPECT_EQ(log->copy(), (std::vector<WakeLog::Entry>{{1500, "thread"}}));
    EXPECT_TRUE(platform::wait_for_thread(t).ok());
}

TEST(VirtualClock, AnAsyncTaskHoldsTimeBackUntilItSleepsOrEnds) {
    World world;
    auto log = std::make_shared<WakeLog>();
    auto task = platform::start_async_task([log] {
        log->add("begin");
        platform::pause_current_thread(3s);
        log->add("end");
    });

    world.run_for(5s);

    EXPECT_EQ(log->copy(), (std::vector<WakeLog::Entry>{{0, "begin"}, {3000, "end"}}));
    platform::wait_for_async_task(task);
}

TEST(VirtualClock, ThreadsAsleepWhenTheWorldEndsEndWithItAndLeaveTheNextWorldAlone) {
    auto log = std::make_shared<WakeLog>();
    auto held = std::make_shared<int>(0);
    const std::weak_ptr<int> seen = held;
    platform::Thread waited;
    {
        World world;
        auto t = start([log, held = std::move(held)] {
            for (;;) {
                platform::pause_current_thread(1s);
                log->add("old");
            }
        });
        platform::detach_thread(t);
        waited = start([] { platform::pause_current_thread(1h); });
        world.run_for(3500ms);
    }
    // Both have ended with the world, and the detached one let go of what it held.
    EXPECT_TRUE(seen.expired());
    auto ended = platform::wait_for_thread(waited);
    ASSERT_FALSE(ended.ok());
    EXPECT_EQ(ended.error().text, "thread '<unnamed>' stopped in a sleep: its clock ended");

    World next;
    auto t = start([log] {
        platform::pause_current_thread(2s);
        log->add("new");
    });
    next.run_for(10s);

    EXPECT_EQ(next.now(), World::START + 10s);
    EXPECT_EQ(log->copy(),
              (std::vector<WakeLog::Entry>{{1000, "old"}, {2000, "old"}, {3000, "old"}, {2000, "new"}}));
    EXPECT_TRUE(platform::wait_for_thread(t).ok());
}

TEST(VirtualClock, AsyncTasksAsleepWhenTheirWorldsEndLeaveThePoolToTheNextWorld) {
    // More worlds than the pool has workers: a worker kept by an ended world would leave
    // the last world's task waiting forever.
    for (int i = 0; i < 3; ++i) {
        World world;
        auto task = platform::start_async_task([] { platform::pause_current_thread(1h); });
        platform::detach_async_task(task);
        world.run_for(1s);
    }
    World world;
    auto log = std::make_shared<WakeLog>();
    auto task = platform::start_async_task([log] {
        platform::pause_current_thread(3s);
        log->add("done");
    });
    world.run_for(5s);
    EXPECT_EQ(log->copy(), (std::vector<WakeLog::Entry>{{3000, "done"}}));
    platform::wait_for_async_task(task);
}

TEST(VirtualClock, TheWorldInstallsItsClockForItsLifeOnly) {
    {
        World world;
        world.run_for(1h);
        EXPECT_EQ(platform::read_monotonic_clock(), World::START + 1h);
    }
    // The clock installed before the world (none: the real one) is back.
    EXPECT_EQ(platform::install_clock(nullptr), nullptr);
}

}  // namespace
