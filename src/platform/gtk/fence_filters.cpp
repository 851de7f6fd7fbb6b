/*
 * Compiles each rule set into a WebKit content filter through the filter store, asynchronously.
 * The constructor starts one save per set and counts it in pending_. Each completion stores the
 * filter or the first error, then lowers the count. At zero, the waiting task, if one is set, gets
 * the outcome. add_to is meant for after when_ready has reported.
 */
#include "platform/gtk/fence_filters.h"

namespace platform::gtk {

FenceFilters::FenceFilters(const std::string& folder, const std::vector<std::string>& rule_sets)
    : store_(GObjectPtr<WebKitUserContentFilterStore>::adopt(
          webkit_user_content_filter_store_new(folder.c_str()))),
      cancellable_(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {
    for (std::size_t i = 0; i < rule_sets.size(); ++i) {
        const std::string& rules = rule_sets[i];
        GBytesPtr source(g_bytes_new(rules.data(), rules.size()));
        // Identifiers follow the position, so three sets give navigation-fence-0 to
        // navigation-fence-2, each its own entry in the store.
        const std::string identifier = "navigation-fence-" + std::to_string(i);
        ++pending_;
        webkit_user_content_filter_store_save(store_.get(), identifier.c_str(), source.get(),
                                              cancellable_.get(), &FenceFilters::on_saved, this);
    }
}

FenceFilters::~FenceFilters() {
    // A compilation still running reports to nobody.
    g_cancellable_cancel(cancellable_.get());
}

void FenceFilters::on_saved(GObject* source, GAsyncResult* result, gpointer self) {
    GError* raw_error = nullptr;
    UserContentFilterPtr filter(webkit_user_content_filter_store_save_finish(
        WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &raw_error));
    GErrorPtr error(raw_error);
    // Only the destructor cancels, so here self may point to a deleted object and is not read.
    if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        return;  // the filters are gone
    }
    auto* filters = static_cast<FenceFilters*>(self);
    if (filter) {
        filters->filters_.push_back(std::move(filter));
    } else if (!filters->error_) {
        // Only the first failure is kept; later failures still count down.
        filters->error_ = Error{"the navigation fence does not compile: " +
                                std::string(error ? error->message : "no reason given")};
    }
    filters->finish_one();
}

void FenceFilters::finish_one() {
    if (--pending_ == 0 && on_ready_) {
        // exchange empties on_ready_ before the call, so the task runs at most once.
        std::exchange(on_ready_, nullptr)(error_ ? Result<void>(*error_) : success());
    }
}

void FenceFilters::when_ready(std::function<void(Result<void>)> task) {
    if (pending_ == 0) {
        task(error_ ? Result<void>(*error_) : success());
        return;
    }
    on_ready_ = std::move(task);
}

void FenceFilters::add_to(WebKitUserContentManager* content) const {
    for (const auto& filter : filters_) {
        webkit_user_content_manager_add_filter(content, filter.get());
    }
}

}  // namespace platform::gtk
