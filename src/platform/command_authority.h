// The command authority: consulted by the page bridge for every plug-in command. It
// holds the permission manifests of the command groups and the resolved grant table.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/glob_pattern.h"
#include "platform/json.h"
#include "platform/remote_url_pattern.h"
#include "platform/result.h"
#include "platform/url/url.h"

namespace platform {

// ---- the permission manifests ----
struct PermissionCommands {
    std::vector<std::string> allowed;
    std::vector<std::string> denied;
    bool operator==(const PermissionCommands&) const = default;
};

struct PermissionScope {
    std::optional<std::vector<Json>> allowed;
    std::optional<std::vector<Json>> denied;
    bool operator==(const PermissionScope&) const = default;
};

struct Permission {
    std::string identifier;
    PermissionCommands commands;
    std::optional<std::string> description;
    PermissionScope scope;
    std::optional<std::vector<std::string>> platforms;
    std::optional<std::uint64_t> version;
    bool operator==(const Permission&) const = default;
};

struct PermissionSet {
    std::string identifier;
    std::string description;
    std::vector<std::string> members;
    bool operator==(const PermissionSet&) const = default;
};

struct PermissionManifest {
    std::optional<PermissionSet> default_set;
    std::map<std::string, Permission, std::less<>> permissions;
    std::map<std::string, PermissionSet, std::less<>> extra_sets;
    std::optional<Json> global_scope_schema;
    bool operator==(const PermissionManifest&) const = default;
};

// Keyed by command group ("autostart", "core", "core:app", ...).
using PermissionManifests = std::map<std::string, PermissionManifest, std::less<>>;

// ---- the grant table ----
// Where a grant holds: pages of the application's own origin when `remote` is empty,
// otherwise the other pages whose URL matches it.
struct ExecutionContext {
    std::optional<RemoteUrlPattern> remote;
    bool operator==(const ExecutionContext&) const = default;
};

struct CommandGrant {
    ExecutionContext context;
    std::vector<GlobPattern> window_patterns;
    std::vector<GlobPattern> webview_patterns;
    std::optional<std::uint64_t> scope_ref;
    bool operator==(const CommandGrant&) const = default;
};

struct CommandScope {
    std::vector<Json> allowed;
    std::vector<Json> denied;
    bool operator==(const CommandScope&) const = default;
};

struct GrantTable {
    // Command key "plugin:" + group + "|" + command.
    std::map<std::string, std::vector<CommandGrant>, std::less<>> allowed_commands;
    std::map<std::string, std::vector<CommandGrant>, std::less<>> denied_commands;
    std::map<std::uint64_t, CommandScope> command_scopes;
    // Plug-in (group) name to the scope that its commands are offered.
    std::map<std::string, CommandScope, std::less<>> global_scopes;
    // Whether the application's own commands (keys without "plugin:") are checked too.
    bool check_own_commands = false;
    bool operator==(const GrantTable&) const = default;
};

class CommandAuthority {
public:
    CommandAuthority() = default;
    CommandAuthority(PermissionManifests manifests, GrantTable table)
        : manifests_(std::move(manifests)), table_(std::move(table)) {}

    [[nodiscard]] const PermissionManifests& manifests() const { return manifests_; }
    [[nodiscard]] const GrantTable& table() const { return table_; }
    bool operator==(const CommandAuthority&) const = default;

private:
    PermissionManifests manifests_;
    GrantTable table_;
};

CommandAuthority build_command_authority(PermissionManifests manifests, GrantTable table);

// Who calls a command, as the engine tells it.
struct CommandCaller {
    std::string window_label;
    std::string webview_label;
    bool own_origin = false;  // the page counts as the application's own origin
    const Url* page_url = nullptr;
};

// Admits or refuses a call of `command_key` ("plugin:group|command"): a key in the
// denied commands refuses; otherwise an entry of the allowed key admits when its context
// fits (local for a page of the own origin, remote for any other page whose URL matches
// its pattern) and its window or web-view patterns match the caller's labels.
// A key without the "plugin:" prefix is one of the application's own commands: unless
// the table asks for them to be checked, it is admitted for a page of the own origin
// and refused for any other.
// Refused: "Command {} not allowed by ACL" with the key as the page sent it.
Result<void> authorize_command(const CommandAuthority& authority, std::string_view command_key,
                               const CommandCaller& caller);

// The scope that the platform offers a plug-in's commands (the opener's URL list);
// nothing when the plug-in has none.
const CommandScope* command_global_scope(const CommandAuthority& authority, std::string_view plugin);

}  // namespace platform
