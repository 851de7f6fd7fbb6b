/*
 * Fills a Plugin through a builder. Each setter overwrites a single field, so a later call for the
 * same field replaces the earlier one.
 */
#include "platform/plugin.h"

namespace platform {

PluginBuilder create_plugin_builder(std::string name) {
    PluginBuilder b;
    b.plugin.name = std::move(name);
    return b;
}

void set_plugin_init_script(PluginBuilder& builder, std::string script, InitScriptKind kind) {
    builder.plugin.init_script = std::move(script);
    builder.plugin.init_script_kind = kind;
}

void set_navigation_hook(PluginBuilder& builder, std::function<bool(const WebviewWindow&, const Url&)> hook) {
    builder.plugin.on_navigation = std::move(hook);
}

void set_navigation_fence(PluginBuilder& builder, NavigationFence fence) {
    builder.plugin.navigation_fence = std::move(fence);
}

void set_page_load_hook(PluginBuilder& builder, std::function<void(const WebviewWindow&, const PageLoad&)> hook) {
    builder.plugin.on_page_load = std::move(hook);
}

// Moves the plugin out, so the builder's fields are left moved-from and the builder is not meant
// to be used again.
Plugin finish_plugin(PluginBuilder&& builder) { return std::move(builder.plugin); }

}  // namespace platform
