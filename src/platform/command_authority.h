// The command authority: consulted by the page bridge for every plug-in command.
#pragma once

#include <string>
#include <string_view>

#include "contexto/permissoes.h"
#include "platform/result.h"
#include "platform/url/url.h"

namespace platform {

class CommandAuthority {
public:
    CommandAuthority() = default;
    CommandAuthority(ManifestosPermissao manifests, TabelaPermissoes table)
        : manifests_(std::move(manifests)), table_(std::move(table)) {}

    [[nodiscard]] const ManifestosPermissao& manifests() const { return manifests_; }
    [[nodiscard]] const TabelaPermissoes& table() const { return table_; }
    bool operator==(const CommandAuthority&) const = default;

private:
    ManifestosPermissao manifests_;
    TabelaPermissoes table_;
};

CommandAuthority build_command_authority(ManifestosPermissao manifests, TabelaPermissoes table);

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
const Escopo* command_global_scope(const CommandAuthority& authority, std::string_view plugin);

}  // namespace platform
