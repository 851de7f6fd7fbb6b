// Ownership of GLib and GObject references without hand-written unref calls.
//
// GObjectPtr<T> holds one strong reference to a GObject (or anything derived from it).
// Build it with the constructor that matches the function the pointer came from:
//   GObjectPtr<T>::adopt(p)  a reference the caller now owns ("transfer full"),
//   GObjectPtr<T>::ref(p)    a borrowed pointer: takes a reference of its own ("transfer none"),
//   GObjectPtr<T>::sink(p)   a new object that may carry a floating reference (widgets).
// GPtr<T, free_fn> is a unique_ptr for the other GLib types (strings, errors, bytes, ...).
#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>

namespace platform::gtk {

template <class T>
class GObjectPtr {
public:
    GObjectPtr() = default;
    GObjectPtr(std::nullptr_t) {}  // NOLINT(google-explicit-constructor)

    [[nodiscard]] static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
    [[nodiscard]] static GObjectPtr ref(T* object) {
        if (object != nullptr) {
            g_object_ref(object);
        }
        return GObjectPtr(object);
    }
    [[nodiscard]] static GObjectPtr sink(T* object) {
        if (object != nullptr) {
            g_object_ref_sink(object);
        }
        return GObjectPtr(object);
    }

    GObjectPtr(const GObjectPtr& other) : object_(other.object_) {
        if (object_ != nullptr) {
            g_object_ref(object_);
        }
    }
    GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~GObjectPtr() { reset(); }

    void reset() {
        if (T* old = std::exchange(object_, nullptr)) {
            g_object_unref(old);
        }
    }
    // Gives up the reference without dropping it: the caller now owns it.
    [[nodiscard]] T* release() { return std::exchange(object_, nullptr); }

    [[nodiscard]] T* get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    // The pointer as another type of the same object (e.g. GtkWidget* for a GtkWindow).
    template <class U>
    [[nodiscard]] U* as() const {
        return reinterpret_cast<U*>(object_);
    }

    friend bool operator==(const GObjectPtr& a, const GObjectPtr& b) { return a.object_ == b.object_; }

private:
    explicit GObjectPtr(T* object) : object_(object) {}
    T* object_ = nullptr;
};

// A deleter calling a GLib free function, for unique_ptr.
template <auto free_fn>
struct GFreeWith {
    template <class T>
    void operator()(T* pointer) const {
        if (pointer != nullptr) {
            free_fn(pointer);
        }
    }
};

template <class T, auto free_fn>
using GPtr = std::unique_ptr<T, GFreeWith<free_fn>>;

using GCharPtr = GPtr<gchar, g_free>;
using GErrorPtr = GPtr<GError, g_error_free>;
using GBytesPtr = GPtr<GBytes, g_bytes_unref>;
using GVariantPtr = GPtr<GVariant, g_variant_unref>;
using GKeyFilePtr = GPtr<GKeyFile, g_key_file_free>;
using GStrvPtr = GPtr<gchar*, g_strfreev>;
using GMainLoopPtr = GPtr<GMainLoop, g_main_loop_unref>;
using GSourcePtr = GPtr<GSource, g_source_unref>;

// A signal handler that is disconnected when this goes away (if the object still lives).
// Keeps only a weak pointer to the object, so it never keeps the object alive itself.
class SignalConnection {
public:
    SignalConnection() = default;
    SignalConnection(gpointer instance, gulong handler_id) : instance_(instance), handler_id_(handler_id) {
        if (instance_ != nullptr) {
            g_object_add_weak_pointer(G_OBJECT(instance_), &instance_);
        }
    }
    SignalConnection(const SignalConnection&) = delete;
    SignalConnection& operator=(const SignalConnection&) = delete;
    SignalConnection(SignalConnection&& other) noexcept { take(other); }
    SignalConnection& operator=(SignalConnection&& other) noexcept {
        if (this != &other) {
            disconnect();
            take(other);
        }
        return *this;
    }
    ~SignalConnection() { disconnect(); }

    void disconnect() {
        if (instance_ != nullptr) {
            g_object_remove_weak_pointer(G_OBJECT(instance_), &instance_);
            if (handler_id_ != 0 && g_signal_handler_is_connected(instance_, handler_id_)) {
                g_signal_handler_disconnect(instance_, handler_id_);
            }
        }
        instance_ = nullptr;
        handler_id_ = 0;
    }

private:
    void take(SignalConnection& other) {
        instance_ = nullptr;
        handler_id_ = other.handler_id_;
        if (other.instance_ != nullptr) {
            // The weak pointer is registered by address: move the registration to ours.
            gpointer instance = other.instance_;
            g_object_remove_weak_pointer(G_OBJECT(instance), &other.instance_);
            instance_ = instance;
            g_object_add_weak_pointer(G_OBJECT(instance_), &instance_);
        }
        other.instance_ = nullptr;
        other.handler_id_ = 0;
    }

    gpointer instance_ = nullptr;
    gulong handler_id_ = 0;
};

}  // namespace platform::gtk
