// Operating-system threads started by the platform. Each one enters the clock's view
// while it runs, so that a virtual clock knows which threads it has to wait for.
#include <pthread.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "platform/app.h"

namespace platform {
namespace detail {
Clock& current_clock();
}

struct Thread::State {
    std::function<void()> body;
    std::string name;
    // The clock the thread is counted on, from its start to its end.
    Clock* clock = nullptr;
    pthread_t handle{};
    bool joinable = false;
    std::mutex mutex;
    std::optional<std::string> failure;
};

namespace {

void* thread_main(void* arg) {
    // The thread owns one reference to its state for as long as it runs.
    auto* holder = static_cast<std::shared_ptr<Thread::State>*>(arg);
    std::shared_ptr<Thread::State> state = std::move(*holder);
    delete holder;
    if (!state->name.empty()) {
        pthread_setname_np(pthread_self(), state->name.substr(0, 15).c_str());
    }
    std::optional<std::string> failure;
    try {
        state->body();
    } catch (const ClockEnded&) {
        failure = "stopped in a sleep: its clock ended";
    } catch (const std::exception& e) {
        failure = std::string("failed: ") + e.what();
    } catch (...) {
        failure = "failed with an unknown error";
    }
    if (failure) {
        std::lock_guard lock(state->mutex);
        state->failure = std::string("thread '")
                             .append(state->name.empty() ? "<unnamed>" : state->name)
                             .append("' ")
                             .append(*failure);
    }
    state->body = nullptr;
    state->clock->thread_ended();
    return nullptr;
}

}  // namespace

Result<Thread> start_thread(std::function<void()> body, const ThreadOptions& options) {
    auto state = std::make_shared<Thread::State>();
    state->body = std::move(body);
    state->name = options.name;

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (options.stack_size != 0) {
        if (int rc = pthread_attr_setstacksize(&attr, options.stack_size); rc != 0) {
            pthread_attr_destroy(&attr);
            return Error{std::system_category().message(rc)};
        }
    }
    // Registered before the thread exists, so that a virtual clock never sees a moment
    // where the new thread is neither running nor counted.
    state->clock = &detail::current_clock();
    state->clock->thread_started();
    auto* holder = new std::shared_ptr<Thread::State>(state);
    int rc = pthread_create(&state->handle, &attr, thread_main, holder);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete holder;
        state->clock->thread_ended();
        return Error{std::system_category().message(rc) + " (os error " + std::to_string(rc) + ")"};
    }
    state->joinable = true;
    return Thread(state);
}

Result<void> wait_for_thread(Thread& thread) {
    auto& state = thread.state();
    if (!state || !state->joinable) {
        return Error{"the thread cannot be waited for"};
    }
    pthread_join(state->handle, nullptr);
    state->joinable = false;
    std::lock_guard lock(state->mutex);
    if (state->failure) {
        return Error{*state->failure};
    }
    return success();
}

void detach_thread(Thread& thread) {
    auto& state = thread.state();
    if (state && state->joinable) {
        pthread_detach(state->handle);
        state->joinable = false;
    }
}

}  // namespace platform
