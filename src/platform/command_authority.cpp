// The command authority: decides every command call of a page from the resolved grant
// table, with the caller's labels and origin as the engine reports them.
#include "platform/command_authority.h"

#include <algorithm>
#include <string>

namespace platform {

namespace {

constexpr std::string_view plugin_prefix = "plugin:";

// The text carries the key as the page sent it, e.g. "Command plugin:fs|read not allowed by ACL".
Result<void> refusal(std::string_view command_key) {
    return Error{"Command " + std::string(command_key) + " not allowed by ACL"};
}

// A grant without a remote pattern admits only own-origin pages. A remote grant admits only other
// pages whose URL is known and matches. Neither kind covers the other.
bool context_fits(const ExecutionContext& context, const CommandCaller& caller) {
    if (!context.remote) {
        return caller.own_origin;
    }
    return !caller.own_origin && caller.page_url != nullptr &&
           remote_url_pattern_matches(*context.remote, *caller.page_url);
}

bool any_glob_matches(const std::vector<GlobPattern>& patterns, std::string_view label) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const GlobPattern& pattern) { return glob_matches(pattern, label); });
}

// The context must fit, and then a match on either the web-view globs or the window globs is
// enough. An entry with no patterns of either kind matches no caller.
bool entry_matches(const CommandGrant& entry, const CommandCaller& caller) {
    return context_fits(entry.context, caller) &&
           (any_glob_matches(entry.webview_patterns, caller.webview_label) ||
            any_glob_matches(entry.window_patterns, caller.window_label));
}

}  // namespace

CommandAuthority build_command_authority(PermissionManifests manifests, GrantTable table) {
    return CommandAuthority(std::move(manifests), std::move(table));
}

Result<void> authorize_command(const CommandAuthority& authority, std::string_view command_key,
                               const CommandCaller& caller) {
    const GrantTable& table = authority.table();
    // Own commands bypass the table unless check_own_commands is set; when it is, they go through
    // the same denied and allowed lookups as plug-in keys.
    if (!command_key.starts_with(plugin_prefix) && !table.check_own_commands) {
        return caller.own_origin ? success() : refusal(command_key);
    }
    // Only the key's presence in denied_commands counts, not its grant entries, so a denial holds
    // for every caller.
    if (table.denied_commands.contains(command_key)) {
        return refusal(command_key);
    }
    auto allowed = table.allowed_commands.find(command_key);
    // A key absent from allowed_commands is refused, so nothing is admitted by default.
    if (allowed == table.allowed_commands.end()) {
        return refusal(command_key);
    }
    const std::vector<CommandGrant>& entries = allowed->second;
    bool admitted = std::any_of(entries.begin(), entries.end(),
                                [&](const CommandGrant& entry) { return entry_matches(entry, caller); });
    return admitted ? success() : refusal(command_key);
}

const CommandScope* command_global_scope(const CommandAuthority& authority, std::string_view plugin) {
    const auto& scopes = authority.table().global_scopes;
    auto it = scopes.find(plugin);
    return it == scopes.end() ? nullptr : &it->second;
}

}  // namespace platform
