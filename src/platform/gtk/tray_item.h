// The tray icon as a StatusNotifierItem on the session bus, with its menu served over
// dbusmenu. UI thread only.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>

#include "platform/gtk/tray_content.h"
#include "platform/result.h"

namespace platform::gtk {

class StatusNotifierItem {
public:
    // Called whenever a StatusNotifierWatcher has taken the item (true) or there is no
    // watcher that shows it (false: none on the bus, it went away, or it refused).
    using StateHandler = std::function<void(bool registered)>;

    // Exports the item and its menu and registers with the watcher whenever one is on
    // the bus (again after a watcher restarts).
    static Result<std::unique_ptr<StatusNotifierItem>> create(GDBusConnection* connection,
                                                              std::shared_ptr<const TrayContent> content,
                                                              StateHandler on_state);
    ~StatusNotifierItem();
    StatusNotifierItem(const StatusNotifierItem&) = delete;

    // Whether a watcher has taken the item and not gone away since.
    [[nodiscard]] bool registered() const;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    struct Inner;

private:
    explicit StatusNotifierItem(std::shared_ptr<Inner> inner) : inner_(std::move(inner)) {}
    std::shared_ptr<Inner> inner_;
};

}  // namespace platform::gtk
