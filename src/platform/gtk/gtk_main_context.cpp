#include "platform/gtk/gtk_main_context.h"

#include <glib.h>

#include <atomic>
#include <thread>

#include "platform/gtk/gobject_ptr.h"

namespace platform::gtk {
namespace {

std::atomic<std::thread::id> ui_thread_id{};

gboolean run_task(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void free_task(gpointer data) {
    delete static_cast<std::function<void()>*>(data);
}

}  // namespace

void mark_ui_thread() {
    ui_thread_id.store(std::this_thread::get_id());
}

bool is_ui_thread() {
    return ui_thread_id.load() == std::this_thread::get_id();
}

void post_to_main_context(std::function<void()> task) {
    // An idle source rather than g_main_context_invoke: invoke would run the task at once
    // on the calling thread whenever it can acquire the context, which any thread can
    // before the loop runs. Sources of one priority are dispatched in the order they
    // were attached, so tasks keep their order.
    GSourcePtr source(g_idle_source_new());
    g_source_set_priority(source.get(), G_PRIORITY_DEFAULT);
    g_source_set_callback(source.get(), run_task, new std::function<void()>(std::move(task)), free_task);
    g_source_attach(source.get(), g_main_context_default());
}

}  // namespace platform::gtk
