/*
 * Exports the tray icon as a StatusNotifierItem. It puts an object at /StatusNotifierItem that
 * answers property reads and clicks from a fixed ItemData, serves a dbusmenu menu at /MenuBar
 * built once from the content, owns a per-item bus name and watches the StatusNotifierWatcher's
 * name. Inner holds the bus ids and the state. The name-owner and name-watcher callbacks hold it
 * only weakly; they set name_owned and watcher_present and call try_register, which asks the
 * watcher to register the item once both are true. report passes each outcome to the owner, and
 * the attempt counter discards answers that a later change overtook. Destroying Inner ends the
 * watch, gives up the name and unexports the object.
 */
#include "platform/gtk/tray_item.h"

#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/tray_formats.h"

namespace platform::gtk {

namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kWatcherInterface = "org.kde.StatusNotifierWatcher";

// Describes the exported interface to the bus; get_item_property must answer every property listed
// here.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <method name="ProvideXdgActivationToken"><arg name="token" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

GDBusInterfaceInfo* item_interface_info() {
    // Parsed once per process and shared by every item.
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);  // lives until exit
    return g_dbus_node_info_lookup_interface(node, kItemInterface);
}

// Each item of one process gets its own bus name: org.kde.StatusNotifierItem-<pid>-<n>.
std::string next_bus_name() {
    static std::atomic<unsigned> counter{0};
    // Example: the second item of process 4242 is named "org.kde.StatusNotifierItem-4242-2"; the
    // counter is atomic and pre-incremented, so numbering starts at 1 and two items never share a
    // number.
    return "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

// What the exported object answers with; fixed for the life of the item.
struct ItemData {
    std::shared_ptr<const TrayContent> content;
    // The pixels are converted to ARGB32 once at creation rather than on each IconPixmap read.
    std::vector<std::uint8_t> argb;
};

GVariant* empty_pixmaps() {
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
}

// One pixmap, width * height * 4 bytes long as content_of checked, or an empty array when there is
// no image.
GVariant* icon_pixmaps(const ItemData& data) {
    if (data.argb.empty()) {
        return empty_pixmaps();
    }
    GVariant* pixels = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, data.argb.data(), data.argb.size(), 1);
    GVariant* pixmap = g_variant_new("(ii@ay)", static_cast<gint32>(data.content->width),
                                     static_cast<gint32>(data.content->height), pixels);
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), &pixmap, 1);
}

GVariant* get_item_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                            GError** error, gpointer user_data) {
    // user_data is the heap shared_ptr given at registration; the registration's free function
    // deletes it when the object is unexported.
    const ItemData& data = **static_cast<std::shared_ptr<const ItemData>*>(user_data);
    const TrayContent& content = *data.content;
    const std::string_view property = name;
    if (property == "Category") {
        return g_variant_new_string("ApplicationStatus");
    }
    if (property == "Id") {
        return g_variant_new_string(content.id.c_str());
    }
    if (property == "Title") {
        return g_variant_new_string(content.title.c_str());
    }
    if (property == "Status") {
        return g_variant_new_string("Active");
    }
    if (property == "WindowId") {
        return g_variant_new_int32(0);
    }
    // An empty name leaves hosts to the IconPixmap.
    if (property == "IconName") {
        // Without an image of its own the item shows a generic program icon.
        return g_variant_new_string(data.argb.empty() ? "application-x-executable" : "");
    }
    if (property == "IconPixmap") {
        return icon_pixmaps(data);
    }
    if (property == "OverlayIconPixmap" || property == "AttentionIconPixmap") {
        return empty_pixmaps();
    }
    if (property == "IconThemePath" || property == "OverlayIconName" || property == "AttentionIconName" ||
        property == "AttentionMovieName") {
        return g_variant_new_string("");
    }
    if (property == "ToolTip") {
        // The ToolTip tuple is icon name, icon pixmaps, title and description; the tooltip text
        // goes in as the title.
        return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), content.tooltip.c_str(), "");
    }
    if (property == "ItemIsMenu") {
        // With false, hosts send Activate for a left click instead of opening the menu themselves.
        return g_variant_new_boolean(FALSE);
    }
    if (property == "Menu") {
        return g_variant_new_object_path(kMenuPath);
    }
    // Reached for any name missing from the list above; the bus caller gets UnknownProperty.
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
    return nullptr;
}

// The host's clicks. Activate is the primary (left) click, SecondaryActivate the middle
// one; ContextMenu is a right click whose menu the host opens itself from Menu. The
// reply goes first, so the host never waits for what the click starts.
void call_item_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer user_data) {
    // A copy of the shared_ptr: the handler may destroy the tray, which unexports the object and
    // frees user_data, and this copy keeps the content alive until the function returns.
    const std::shared_ptr<const ItemData> data = *static_cast<std::shared_ptr<const ItemData>*>(user_data);
    const std::string_view name = method;
    // The empty reply also answers Scroll and ProvideXdgActivationToken, which report nothing.
    g_dbus_method_invocation_return_value(invocation, nullptr);

    std::optional<TrayIconEvent::Button> button;
    if (name == "Activate") {
        button = TrayIconEvent::Button::left;
    } else if (name == "SecondaryActivate") {
        button = TrayIconEvent::Button::middle;
    } else if (name == "ContextMenu") {
        button = TrayIconEvent::Button::right;
    }
    if (button) {
        gint32 x = 0;
        gint32 y = 0;
        // The host's coordinates, passed on as given.
        g_variant_get(parameters, "(ii)", &x, &y);
        data->content->report_click(TrayIconEvent::Kind::click, *button, TrayIconEvent::State::up, x, y);
    }
}

// No set_property handler: the bus rejects writes to every property.
const GDBusInterfaceVTable kItemVTable = {call_item_method, get_item_property, nullptr, {}};

// The dbusmenu items keep the id of the menu item they show.
struct MenuBinding {
    std::shared_ptr<const TrayContent> content;
    std::string id;
};

void on_menu_item_activated(DbusmenuMenuitem*, guint, gpointer user_data) {
    // Copied before the call, because a handler that destroys the tray can free the binding this
    // pointer points at.
    const MenuBinding binding = *static_cast<MenuBinding*>(user_data);
    binding.content->report_menu(binding.id);
}

GObjectPtr<DbusmenuServer> serve_menu(const std::shared_ptr<const TrayContent>& content) {
    // The root is never shown itself; the host lists its children as the menu.
    auto root = GObjectPtr<DbusmenuMenuitem>::adopt(dbusmenu_menuitem_new());
    for (const MenuItem& item : content->menu) {
        auto entry = GObjectPtr<DbusmenuMenuitem>::adopt(dbusmenu_menuitem_new());
        dbusmenu_menuitem_property_set(entry.get(), DBUSMENU_MENUITEM_PROP_LABEL,
                                       dbusmenu_label(item.caption).c_str());
        dbusmenu_menuitem_property_set_bool(entry.get(), DBUSMENU_MENUITEM_PROP_ENABLED, item.enabled);
        dbusmenu_menuitem_property_set_bool(entry.get(), DBUSMENU_MENUITEM_PROP_VISIBLE, TRUE);
        // Each connection owns one heap MenuBinding, deleted by the destroy notify when the
        // handler is disconnected or the entry is finalized.
        g_signal_connect_data(
            entry.get(), DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(on_menu_item_activated),
            new MenuBinding{content, item.id},
            [](gpointer binding, GClosure*) { delete static_cast<MenuBinding*>(binding); }, GConnectFlags{});
        dbusmenu_menuitem_child_append(root.get(), entry.get());
    }
    auto server = GObjectPtr<DbusmenuServer>::adopt(dbusmenu_server_new(kMenuPath));
    // The root is set after all entries are appended, so the first layout the server exports is
    // already complete.
    dbusmenu_server_set_root(server.get(), root.get());
    return server;
}

}  // namespace

struct StatusNotifierItem::Inner : std::enable_shared_from_this<Inner> {
    GObjectPtr<GDBusConnection> connection;
    StateHandler on_state;
    std::string bus_name;
    // Zero means not set up; the destructor skips those ids.
    guint object_id = 0;
    guint own_id = 0;
    guint watch_id = 0;
    GObjectPtr<DbusmenuServer> menu;
    bool name_owned = false;
    bool watcher_present = false;
    bool registered = false;
    // Counts registration attempts, so that a late answer to an old one is ignored.
    unsigned attempt = 0;

    ~Inner() {
        if (watch_id != 0) {
            g_bus_unwatch_name(watch_id);
        }
        if (own_id != 0) {
            // Giving up the name is what tells the watcher that the item is gone.
            g_bus_unown_name(own_id);
        }
        if (object_id != 0) {
            g_dbus_connection_unregister_object(connection.get(), object_id);
        }
    }

    // registered changes before the callback runs, so registered() already reads the new state
    // inside the handler.
    void report(bool now_registered) {
        registered = now_registered;
        if (on_state) {
            on_state(now_registered);
        }
    }

    void try_register();
};

namespace {

using WeakInner = std::weak_ptr<StatusNotifierItem::Inner>;

// Each GIO subscription owns one heap weak_ptr, freed by free_weak when the subscription ends;
// being weak, it never keeps Inner alive, and callbacks after its death find nothing to lock.
WeakInner* weak_copy(const std::shared_ptr<StatusNotifierItem::Inner>& inner) {
    return new WeakInner(inner);
}
void free_weak(gpointer weak) {
    delete static_cast<WeakInner*>(weak);
}
std::shared_ptr<StatusNotifierItem::Inner> lock(gpointer weak) {
    return static_cast<WeakInner*>(weak)->lock();
}

// RegisterCall: what on_registered needs to tell whether its answer is still the latest attempt.
struct RegisterCall {
    WeakInner inner;
    unsigned attempt;
};

void on_registered(GObject* source, GAsyncResult* result, gpointer user_data) {
    std::unique_ptr<RegisterCall> call(static_cast<RegisterCall*>(user_data));
    GError* raw_error = nullptr;
    GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw_error));
    GErrorPtr error(raw_error);
    auto inner = call->inner.lock();
    // Example: attempt 3 is sent, then the watcher vanishes and attempt becomes 4; the late answer
    // to 3 is dropped.
    if (!inner || call->attempt != inner->attempt) {
        return;
    }
    if (!reply) {
        // An empty reply always comes with an error set, so error->message is there.
        g_warning("the StatusNotifierWatcher did not take the tray icon: %s", error->message);
    }
    inner->report(reply != nullptr);
}

}  // namespace

void StatusNotifierItem::Inner::try_register() {
    // Incremented even when returning early, so any change of the name or the watcher voids an
    // answer still on its way.
    ++attempt;
    if (!name_owned || !watcher_present) {
        return;
    }
    // NO_AUTO_START keeps the call from starting a watcher service; only a watcher already on the
    // bus can answer.
    g_dbus_connection_call(connection.get(), kWatcherName, kWatcherPath, kWatcherInterface,
                           "RegisterStatusNotifierItem", g_variant_new("(s)", bus_name.c_str()), nullptr,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, on_registered,
                           new RegisterCall{weak_from_this(), attempt});
}

Result<std::unique_ptr<StatusNotifierItem>> StatusNotifierItem::create(
    GDBusConnection* connection, std::shared_ptr<const TrayContent> content, StateHandler on_state) {
    auto inner = std::make_shared<Inner>();
    // A reference of its own; the caller keeps its own reference.
    inner->connection = GObjectPtr<GDBusConnection>::ref(connection);
    inner->on_state = std::move(on_state);
    inner->bus_name = next_bus_name();

    auto data = std::make_shared<ItemData>();
    data->content = content;
    data->argb = rgba_to_argb32(content->rgba);

    GError* raw_error = nullptr;
    inner->object_id = g_dbus_connection_register_object(
        connection, kItemPath, item_interface_info(), &kItemVTable,
        new std::shared_ptr<const ItemData>(std::move(data)),
        [](gpointer p) { delete static_cast<std::shared_ptr<const ItemData>*>(p); }, &raw_error);
    GErrorPtr error(raw_error);
    // On failure raw_error carries the reason, and nothing else is set up yet.
    if (inner->object_id == 0) {
        return Error{std::string("cannot export the tray icon on the session bus: ") + error->message};
    }

    // Served before the name is claimed, so the menu is already there when a host reads Menu after
    // registration.
    inner->menu = serve_menu(content);

    // DO_NOT_QUEUE: if the name is already taken, the lost handler runs at once instead of waiting
    // in the owner queue.
    inner->own_id = g_bus_own_name_on_connection(
        connection, inner->bus_name.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
        [](GDBusConnection*, const gchar*, gpointer weak) {
            if (auto self = lock(weak)) {
                self->name_owned = true;
                self->try_register();
            }
        },
        [](GDBusConnection*, const gchar* name, gpointer weak) {
            if (auto self = lock(weak)) {
                self->name_owned = false;
                // Here try_register only bumps attempt, because name_owned is false.
                self->try_register();
                g_warning("the tray icon could not own the bus name %s", name);
                // A lost name means the item can never register, so the owner is told at once and
                // can set up another way to show the icon.
                self->report(false);
            }
        },
        weak_copy(inner), free_weak);

    // GIO calls one of the two handlers soon after the watch starts, so without a watcher the
    // owner receives report(false) early on.
    inner->watch_id = g_bus_watch_name_on_connection(
        connection, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, gpointer weak) {
            if (auto self = lock(weak)) {
                self->watcher_present = true;
                self->try_register();
            }
        },
        [](GDBusConnection*, const gchar*, gpointer weak) {
            if (auto self = lock(weak)) {
                self->watcher_present = false;
                // Only bumps attempt, voiding any pending registration answer.
                self->try_register();
                // The vanished watcher forgets the item; when a watcher appears again, the
                // appeared handler registers the item anew.
                self->report(false);
            }
        },
        weak_copy(inner), free_weak);

    // The unique_ptr's owner holds the only strong reference to Inner, so destroying the item ends
    // all its bus subscriptions.
    return std::unique_ptr<StatusNotifierItem>(new StatusNotifierItem(std::move(inner)));
}

StatusNotifierItem::~StatusNotifierItem() = default;

bool StatusNotifierItem::registered() const {
    return inner_->registered;
}

}  // namespace platform::gtk
