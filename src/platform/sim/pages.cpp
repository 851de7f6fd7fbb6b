// The simulated pages: navigations through the platform's hooks, loads that take virtual
// time, the messages a ready page sends and the answers to script evaluations, as the
// test's page model says.
#include <utility>

#include "platform/app_core.h"
#include "platform/sim/sim_backend.h"

namespace platform::sim::detail {
namespace {

bool is_web(const Url& url) {
    return url.scheme == "http" || url.scheme == "https";
}

// The load of document `document` in `label` is done: the page sends its ready messages
// (when its scripts run) and the platform hears that the load has finished.
void finish_load(const std::shared_ptr<WorldState>& world, const std::string& label, std::uint64_t document) {
    Url url;
    bool ready = false;
    ReadyMessages ready_messages;
    {
        std::lock_guard lock(world->mutex);
        WindowState* w = world->find_window_locked(label);
        if (w == nullptr || w->document != document || !w->record.url || !w->record.page) {
            return;  // replaced by a later navigation, or the window is gone
        }
        w->record.load = LoadState::loaded;
        url = *w->record.url;
        const PageBehaviour& page = *w->record.page;
        ready = is_web(url) && page.reachable && page.runs_init_scripts && !page.hangs;
        ready_messages = world->ready_messages;
    }
    // The init scripts send at DOMContentLoaded, just before the load finishes.
    if (ready && ready_messages) {
        send_page_messages(world, label, url, ready_messages(label, url));
    }
    world->core->on_page_load(label, PageLoad{url, PageLoad::Event::finished});
}

}  // namespace

void post_window_event(const std::shared_ptr<WorldState>& world, const std::string& label,
                       WindowEvent::Kind kind) {
    world->clock.post([world, label, kind] {
        WindowEvent event;
        event.kind = kind;
        world->core->on_window_event(label, event);
    });
}

void begin_navigation(const std::shared_ptr<WorldState>& world, const std::string& label, const Url& url) {
    PageModel model;
    {
        std::lock_guard lock(world->mutex);
        if (world->find_window_locked(label) == nullptr) {
            return;
        }
        model = world->page_model;
    }
    bool allowed = world->core->on_navigation(label, url);
    PageBehaviour page = allowed && model ? model(url) : PageBehaviour{};
    Instant at = world->clock.now();
    std::uint64_t document = 0;
    {
        std::lock_guard lock(world->mutex);
        WindowState* w = world->find_window_locked(label);
        if (w == nullptr) {
            return;
        }
        w->record.navigations.push_back({url, allowed, at});
        if (!allowed) {
            return;  // the page stays as it is
        }
        document = ++w->document;
        w->record.url = url;
        w->record.load = LoadState::loading;
        w->record.page = page;
    }
    world->core->on_page_load(label, PageLoad{url, PageLoad::Event::started});
    // An unreachable address finishes too (with the engine's error page), after the same time.
    world->clock.post([world, label, document] { finish_load(world, label, document); }, page.load_time);
}

void deliver_page_call(const std::shared_ptr<WorldState>& world, PageCallRecord record,
                       std::optional<Url> frame_url, std::function<void(const CommandReply&)> on_reply) {
    PageCall call;
    call.webview_label = record.label;
    call.window_label = record.label;
    call.frame_origin = record.frame_origin;
    call.frame_url = std::move(frame_url);
    call.command = record.command;
    call.body = record.body;
    std::size_t index = 0;
    {
        std::lock_guard lock(world->mutex);
        index = world->page_calls.size();
        world->page_calls.push_back(std::move(record));
    }
    call.send_reply = [world, index, on_reply = std::move(on_reply)](CommandReply reply) {
        {
            std::lock_guard lock(world->mutex);
            world->page_calls[index].reply = reply;
        }
        if (on_reply) {
            on_reply(reply);
        }
    };
    world->core->on_page_call(std::move(call));
}

void send_page_messages(const std::shared_ptr<WorldState>& world, const std::string& label, const Url& page,
                        const std::vector<PageMessage>& messages) {
    for (const auto& message : messages) {
        PageCallRecord record;
        record.label = label;
        record.frame_origin = url_origin(page);
        record.command = message.command;
        record.body = PageCallBody{PageCallBody::Kind::json, json_to_text(message.arguments)};
        record.from_page_script = true;
        record.at = world->clock.now();
        deliver_page_call(world, std::move(record), page, nullptr);
    }
}

Result<void> SimBackend::evaluate_script(const std::string& label, const std::string& script,
                                         std::function<void(std::string json)> on_result) {
    Instant at = world_->clock.now();
    std::optional<Url> url;
    std::optional<PageBehaviour> page;
    std::uint64_t document = 0;
    ScriptEvaluator evaluator;
    {
        std::lock_guard lock(world_->mutex);
        WindowState* w = world_->find_window_locked(label);
        if (w == nullptr) {
            return Error{missing_window(label)};
        }
        world_->evaluations.push_back({label, script, at});
        if (w->record.load == LoadState::loaded) {
            url = w->record.url;
            page = w->record.page;
        }
        document = w->document;
        evaluator = world_->script_evaluator;
    }

    // What the document answers, and what it sends meanwhile.
    std::string answer = "null";
    std::vector<PageMessage> sends;
    if (url && page) {
        if (page->hangs) {
            return success();  // never answered
        }
        // The engine's error page of an unreachable address holds nothing of the application's.
        if (page->reachable && evaluator) {
            ScriptReply reply = evaluator(label, *url, *page, script);
            if (reply.never_answers) {
                return success();
            }
            answer = reply.value.value_or("null");
            sends = std::move(reply.sends);
        }
    }

    auto world = world_;
    world_->clock.post(
        [world, label, document, url, sends = std::move(sends), answer = std::move(answer),
         on_result = std::move(on_result)] {
            bool current = false;
            {
                std::lock_guard lock(world->mutex);
                WindowState* w = world->find_window_locked(label);
                current = w != nullptr && w->document == document;
            }
            if (!current) {
                on_result("null");  // the document went away while the script ran
                return;
            }
            if (!sends.empty()) {
                send_page_messages(world, label, *url, sends);
            }
            on_result(answer);
        },
        World::SCRIPT_TIME);
    return success();
}

}  // namespace platform::sim::detail
