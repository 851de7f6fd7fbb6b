// The async run time: a small shared pool of worker threads for background tasks.
// A task is a plain function that may block; it never runs on the UI thread.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/app.h"

namespace platform {
namespace detail {
Clock& current_clock();
}

struct AsyncTask::State {
    std::function<void()> body;
    // The clock the task is counted on, from its submission to its end.
    Clock* clock = nullptr;
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;
};

namespace {

class WorkerPool {
public:
    static WorkerPool& shared() {
        // Never destroyed: detached tasks may still run while the process ends.
        static auto* pool = new WorkerPool(2);
        return *pool;
    }

    void submit(std::shared_ptr<AsyncTask::State> task) {
        // A queued task counts as running for a virtual clock until it has finished.
        task->clock = &detail::current_clock();
        task->clock->thread_started();
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(task));
        }
        cv_.notify_one();
    }

private:
    explicit WorkerPool(unsigned count) {
        for (unsigned i = 0; i < count; ++i) {
            std::thread([this] { work(); }).detach();
        }
    }

    void work() {
        pthread_setname_np(pthread_self(), "async-worker");
        for (;;) {
            std::shared_ptr<AsyncTask::State> task;
            {
                std::unique_lock lock(mutex_);
                cv_.wait(lock, [this] { return !queue_.empty(); });
                task = std::move(queue_.front());
                queue_.pop_front();
            }
            try {
                task->body();
            } catch (...) {
                // A failing task ends on its own, as does one whose clock ended; the pool
                // goes on.
            }
            task->body = nullptr;
            {
                std::lock_guard lock(task->mutex);
                task->done = true;
            }
            task->done_cv.notify_all();
            task->clock->thread_ended();
        }
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::shared_ptr<AsyncTask::State>> queue_;
};

}  // namespace

AsyncTask start_async_task(std::function<void()> body) {
    auto state = std::make_shared<AsyncTask::State>();
    state->body = std::move(body);
    WorkerPool::shared().submit(state);
    return AsyncTask(state);
}

void detach_async_task(AsyncTask& task) { task = AsyncTask(); }

void wait_for_async_task(AsyncTask& task) {
    if (!task.state()) {
        return;
    }
    auto& s = *task.state();
    std::unique_lock lock(s.mutex);
    s.done_cv.wait(lock, [&] { return s.done; });
}

}  // namespace platform
