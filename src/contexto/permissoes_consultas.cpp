// Lookups in the permission manifests, and the names that the grant table is keyed by.
#include <string>
#include <string_view>

#include "contexto/permissoes.h"

// The maps use std::less<>, so a string_view key is found without building a std::string. The
// pointer stays valid while the map is unchanged.
const ManifestoPermissao* procurar_manifesto(const ManifestosPermissao& manifestos, std::string_view grupo) {
    auto it = manifestos.find(grupo);
    return it == manifestos.end() ? nullptr : &it->second;
}

const Permissao* procurar_permissao(const ManifestoPermissao& manifesto, std::string_view identificador) {
    auto it = manifesto.permissoes.find(identificador);
    return it == manifesto.permissoes.end() ? nullptr : &it->second;
}

const ConjuntoPermissoes* procurar_conjunto(const ManifestoPermissao& manifesto,
                                            std::string_view identificador) {
    // "default" is answered only from conjunto_padrao. It gives null when the manifest has no
    // default set.
    if (identificador == "default") {
        return manifesto.conjunto_padrao ? &*manifesto.conjunto_padrao : nullptr;
    }
    auto it = manifesto.conjuntos_extras.find(identificador);
    return it == manifesto.conjuntos_extras.end() ? nullptr : &it->second;
}

// For "core:path:default", rfind finds the last colon and gives group "core:path" and identifier
// "default". For "core:" the identifier is empty. Both parts are views into the argument, which
// must outlive them.
std::optional<ReferenciaQualificada> dividir_referencia(std::string_view referencia) {
    std::size_t dois_pontos = referencia.rfind(':');
    if (dois_pontos == std::string_view::npos) {
        return std::nullopt;
    }
    return ReferenciaQualificada{referencia.substr(0, dois_pontos), referencia.substr(dois_pontos + 1)};
}

// "core:app" becomes "app". "autostart" and a bare "core" (no colon after it) are returned
// unchanged.
std::string_view grupo_de_comandos(std::string_view chave_manifesto) {
    constexpr std::string_view nucleo = "core:";
    if (chave_manifesto.starts_with(nucleo)) {
        chave_manifesto.remove_prefix(nucleo.size());
    }
    return chave_manifesto;
}

// For example, chave_comando("app", "version") gives "plugin:app|version".
std::string chave_comando(std::string_view grupo, std::string_view comando) {
    std::string chave = "plugin:";
    chave += grupo;
    chave += '|';
    chave += comando;
    return chave;
}
