/*
 * These tests check that post_to_main_context runs a task later, on the thread marked by
 * mark_ui_thread, whether it was posted from a worker or from the UI thread itself, and that each
 * worker's tasks keep their posting order. Each test marks the calling thread first, posts, and
 * then pumps the default GLib main context through iterate_until until the posted tasks report
 * that they ran.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gtk/gtk_main_context.h"

namespace {

using platform::gtk::is_ui_thread;
using platform::gtk::mark_ui_thread;
using platform::gtk::post_to_main_context;

// Runs the default main context until `done` holds (or a generous limit passes).
void iterate_until(const std::function<bool()>& done) {
    // The ten-second limit keeps a task that never runs from hanging the test; the checks after
    // the loop then fail instead.
    const gint64 limit = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (!done() && g_get_monotonic_time() < limit) {
        // TRUE lets each iteration block until a source is ready, so waiting does not spin the
        // CPU.
        g_main_context_iteration(nullptr, TRUE);
    }
}

// 4 threads × 500 tasks gives 2000 tasks. Each task records its index under its own thread's slot,
// so order is checked within a thread, while interleaving between threads is free.
TEST(MainContext, TasksFromOtherThreadsRunOnTheUiThreadInTheirOrder) {
    mark_ui_thread();
    constexpr int threads = 4;
    constexpr int per_thread = 500;
    std::mutex mutex;
    std::vector<std::vector<int>> seen(threads);
    std::atomic<int> ran{0};
    std::atomic<int> off_thread{0};

    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            EXPECT_FALSE(is_ui_thread());
            for (int i = 0; i < per_thread; ++i) {
                post_to_main_context([&, t, i] {
                    if (!is_ui_thread()) {
                        ++off_thread;
                    }
                    // The lock guards seen in case tasks do run off the UI thread; off_thread
                    // counts exactly those cases.
                    std::lock_guard lock(mutex);
                    seen[t].push_back(i);
                    ++ran;
                });
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    // All workers are joined first, so all 2000 tasks are queued before the loop runs; it stops
    // when ran reaches 2000.
    iterate_until([&] { return ran == threads * per_thread; });

    EXPECT_EQ(off_thread, 0);
    for (int t = 0; t < threads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(per_thread));
        for (int i = 0; i < per_thread; ++i) {
            // ASSERT stops at the first out-of-place index instead of reporting every later one.
            ASSERT_EQ(seen[t][i], i) << "thread " << t;
        }
    }
}

TEST(MainContext, ATaskPostedWhileNobodyRunsTheLoopWaitsForIt) {
    mark_ui_thread();
    std::atomic<bool> ran{false};
    std::atomic<bool> on_ui{false};
    // Nobody owns the default context now: a worker could acquire it, but the task must
    // still wait for the UI thread.
    std::thread worker([&] {
        post_to_main_context([&] {
            on_ui = is_ui_thread();
            ran = true;
        });
    });
    worker.join();
    // After the join the task is queued, but nothing has iterated the context on the UI thread
    // yet, so it must not have run.
    EXPECT_FALSE(ran);
    iterate_until([&] { return ran.load(); });
    EXPECT_TRUE(on_ui);
}

TEST(MainContext, ATaskPostedFromTheUiThreadRunsLaterNotAtOnce) {
    mark_ui_thread();
    std::vector<int> order;
    // Posted from the UI thread itself, the task is still deferred. The result must be 1 then 2;
    // running it at once would give 2 then 1.
    post_to_main_context([&] { order.push_back(2); });
    order.push_back(1);
    iterate_until([&] { return order.size() == 2; });
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

}  // namespace
