// The navigation fences compiled into WebKit content filters, which every web view holds
// before it loads anything. Compiling is asynchronous; `when_ready` runs its task once
// every filter is there. UI thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "platform/navigation_fence.h"
#include "platform/result.h"

namespace platform::gtk {

using UserContentFilterPtr = GPtr<WebKitUserContentFilter, webkit_user_content_filter_unref>;

class FenceFilters {
public:
    // Starts compiling each of `rule_sets` (content-blocker rules, see navigation_fence.h)
    // into a filter of the store under `folder`.
    FenceFilters(const std::string& folder, const std::vector<std::string>& rule_sets);
    ~FenceFilters();
    FenceFilters(const FenceFilters&) = delete;
    FenceFilters& operator=(const FenceFilters&) = delete;

    // Runs `task` once every filter is compiled (at once if they are), with the first
    // error, if any.
    void when_ready(std::function<void(Result<void>)> task);
    // Puts every filter into `content`. Only once ready.
    void add_to(WebKitUserContentManager* content) const;

private:
    static void on_saved(GObject* source, GAsyncResult* result, gpointer self);
    void finish_one();

    GObjectPtr<WebKitUserContentFilterStore> store_;
    GObjectPtr<GCancellable> cancellable_;
    std::vector<UserContentFilterPtr> filters_;
    std::size_t pending_ = 0;
    std::optional<Error> error_;
    std::function<void(Result<void>)> on_ready_;
};

}  // namespace platform::gtk
