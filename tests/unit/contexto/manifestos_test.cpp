// The permission manifests: their keys and order, the shape of every permission, the
// default sets, and the lookups that resolution relies on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "contexto/permissoes.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Checks the permission manifests that montar_manifestos builds. A fixture builds them for each
// test and adds helpers that fetch a manifest by key, gather the command names a manifest's
// permissions name, and list the commands whose allow permission is missing from the default set.
// The tests fix the fourteen keys and their byte order, counts per group, and the rule that
// permissions are named "allow-"/"deny-" plus the command with "_" turned into "-". They also fix
// allow-before-deny ordering, the default sets and the opener's URL scope. Free tests cover
// dividir_referencia, grupo_de_comandos and chave_comando, which resolution relies on.
class Manifestos : public ::testing::Test {
protected:
    // A data member, so every TEST_F gets freshly built manifests.
    const ManifestosPermissao manifestos = montar_manifestos();

    // A missing key records a failure and returns a shared static empty manifest, so the calling
    // test keeps running on empty data instead of dereferencing null.
    const ManifestoPermissao& manifesto(std::string_view chave) const {
        const ManifestoPermissao* encontrado = procurar_manifesto(manifestos, chave);
        EXPECT_NE(encontrado, nullptr) << chave;
        static const ManifestoPermissao vazio;
        return encontrado ? *encontrado : vazio;
    }

    // The commands named by the permissions of a manifest, in byte order.
    static std::vector<std::string> comandos(const ManifestoPermissao& manifesto) {
        // The set removes the duplicate a command gets from its allow and deny permissions and
        // sorts by byte value. For example, "is_enabled" from allow-is-enabled and deny-is-enabled
        // is counted once.
        std::set<std::string> nomes;
        for (const auto& [_, permissao] : manifesto.permissoes) {
            nomes.insert(permissao.comandos.permitidos.begin(), permissao.comandos.permitidos.end());
            nomes.insert(permissao.comandos.negados.begin(), permissao.comandos.negados.end());
        }
        return {nomes.begin(), nomes.end()};
    }

    // Finds each command's allow permission by its hyphenated name and reports the command when
    // that identifier is not among the default set's members. The result keeps comandos' byte
    // order.
    std::vector<std::string> fora_do_padrao(std::string_view chave) const {
        const ManifestoPermissao& m = manifesto(chave);
        std::vector<std::string> fora;
        for (const std::string& comando : comandos(m)) {
            const Permissao& permitir = m.permissoes.find("allow-" + com_hifens(comando))->second;
            const auto& membros = m.conjunto_padrao->membros;
            if (std::find(membros.begin(), membros.end(), permitir.identificador_permissao) ==
                membros.end()) {
                fora.push_back(comando);
            }
        }
        return fora;
    }

    // "set_focus" becomes "set-focus". The parameter is taken by value, so the caller's string is
    // untouched.
    static std::string com_hifens(std::string texto) {
        std::replace(texto.begin(), texto.end(), '_', '-');
        return texto;
    }
};

// Iteration follows the container's key order. "core" comes before "core:app" because it is its
// prefix.
TEST_F(Manifestos, HoldTheFourteenGroupsInByteOrderOfTheirKeys) {
    std::vector<std::string> chaves;
    for (const auto& [chave, _] : manifestos) {
        chaves.push_back(chave);
    }
    EXPECT_THAT(chaves, ElementsAre("autostart", "core", "core:app", "core:event", "core:image", "core:menu",
                                    "core:path", "core:resources", "core:tray", "core:webview", "core:window",
                                    "notification", "opener", "updater"));
}

// Most groups have two permissions per command, for example core:app with 15 commands and 30
// permissions. The opener has 3 commands and 7 permissions because of its URL-scope permission.
// "core" has no commands, and its 9 members refer to other groups' default sets.
TEST_F(Manifestos, CountCommandsPermissionsAndDefaultMembersPerGroup) {
    struct Contagem {
        std::string_view chave;
        std::size_t comandos, permissoes, membros;
    };
    const Contagem contagens[] = {
        {"autostart", 3, 6, 3},       {"core", 0, 0, 9},
        {"core:app", 15, 30, 8},      {"core:event", 4, 8, 4},
        {"core:image", 5, 10, 5},     {"core:menu", 22, 44, 22},
        {"core:path", 8, 16, 8},      {"core:resources", 1, 2, 1},
        {"core:tray", 12, 24, 12},    {"core:webview", 18, 36, 4},
        {"core:window", 78, 156, 28}, {"notification", 16, 32, 16},
        {"opener", 3, 7, 3},          {"updater", 4, 8, 4},
    };
    // The sums over the fourteen rows are 189 commands, 379 permissions (2 × 189 plus the opener's
    // extra one) and 127 default members.
    std::size_t comandos_total = 0, permissoes_total = 0, membros_total = 0;
    for (const Contagem& esperada : contagens) {
        SCOPED_TRACE(esperada.chave);
        const ManifestoPermissao& m = manifesto(esperada.chave);
        ASSERT_TRUE(m.conjunto_padrao.has_value());
        EXPECT_EQ(comandos(m).size(), esperada.comandos);
        EXPECT_EQ(m.permissoes.size(), esperada.permissoes);
        EXPECT_EQ(m.conjunto_padrao->membros.size(), esperada.membros);
        comandos_total += comandos(m).size();
        permissoes_total += m.permissoes.size();
        membros_total += m.conjunto_padrao->membros.size();
    }
    EXPECT_EQ(comandos_total, 189u);
    EXPECT_EQ(permissoes_total, 379u);
    EXPECT_EQ(membros_total, 127u);
}

// Every permission but the opener's URL list allows or denies exactly one command and is
// named after it; each command has both permissions and no other permission names it.
TEST_F(Manifestos, GiveEachCommandOneAllowAndOneDenyPermissionNamedAfterIt) {
    // For each permission, the map key must equal its own identifier, and no description, platform
    // list or version may be set. The opener's allow-default-urls is skipped after those checks
    // because it names no command.
    for (const auto& [chave, m] : manifestos) {
        SCOPED_TRACE(chave);
        for (const auto& [identificador, p] : m.permissoes) {
            SCOPED_TRACE(identificador);
            EXPECT_EQ(p.identificador_permissao, identificador);
            EXPECT_FALSE(p.descricao_permissao.has_value());
            EXPECT_FALSE(p.plataformas.has_value());
            EXPECT_FALSE(p.versao_permissao.has_value());
            if (chave == "opener" && identificador == "allow-default-urls") {
                continue;
            }
            EXPECT_EQ(p.escopo, EscopoPermissao{});
            // An empty deny list marks an allow permission. Exactly one command must be named, and
            // the identifier must follow from it, for example deny-set-focus for {"set_focus"}.
            const bool permite = p.comandos.negados.empty();
            const auto& lista = permite ? p.comandos.permitidos : p.comandos.negados;
            ASSERT_EQ(lista.size(), 1u);
            EXPECT_TRUE(permite ? p.comandos.negados.empty() : p.comandos.permitidos.empty());
            EXPECT_EQ(identificador, (permite ? "allow-" : "deny-") + com_hifens(lista[0]));
        }
        // The reverse direction: every named command needs both permissions, each naming only that
        // command.
        for (const std::string& comando : comandos(m)) {
            SCOPED_TRACE(comando);
            auto permitir = m.permissoes.find("allow-" + com_hifens(comando));
            auto negar = m.permissoes.find("deny-" + com_hifens(comando));
            ASSERT_NE(permitir, m.permissoes.end());
            ASSERT_NE(negar, m.permissoes.end());
            EXPECT_EQ(permitir->second.comandos, (ComandosPermissao{{comando}, {}}));
            EXPECT_EQ(negar->second.comandos, (ComandosPermissao{{}, {comando}}));
        }
        // Two permissions per command plus the opener's URL permission; any stray permission
        // breaks this count.
        EXPECT_EQ(m.permissoes.size(), 2 * comandos(m).size() + (chave == "opener" ? 1 : 0));
    }
}

// Lookup is exact, so only the hyphenated identifier finds the permission, which still names the
// underscored command.
TEST_F(Manifestos, NameMultiWordCommandsWithHyphens) {
    const Permissao* permissao =
        procurar_permissao(manifesto("core:menu"), "allow-set-as-windows-menu-for-nsapp");
    ASSERT_NE(permissao, nullptr);
    EXPECT_THAT(permissao->comandos.permitidos, ElementsAre("set_as_windows_menu_for_nsapp"));
    EXPECT_EQ(procurar_permissao(manifesto("core:menu"), "allow-set_as_windows_menu_for_nsapp"), nullptr);
}

TEST_F(Manifestos, OrderEveryAllowBeforeEveryDenyAndEachHalfByBytes) {
    for (const auto& [chave, m] : manifestos) {
        SCOPED_TRACE(chave);
        // Once a deny- identifier has been seen, no later identifier may lack the deny- prefix.
        bool negacao_vista = false;
        for (const auto& [identificador, _] : m.permissoes) {
            if (identificador.starts_with("deny-")) {
                negacao_vista = true;
            } else {
                EXPECT_FALSE(negacao_vista) << identificador << " comes after a deny- permission";
            }
        }
    }
    std::vector<std::string> ordem;
    for (const auto& [identificador, _] : manifesto("core:window").permissoes) {
        ordem.push_back(identificador);
    }
    // find returns end() for a missing identifier, so a missing one gets position ordem.size().
    auto posicao = [&](std::string_view id) {
        return std::find(ordem.begin(), ordem.end(), id) - ordem.begin();
    };
    // Byte order puts a prefix first: "set-focus" comes before "set-focusable", and 'o' comes
    // before 'u' in "fullscreen". The last check only requires that allow-set-fullscreen was
    // found.
    EXPECT_LT(posicao("allow-set-focus"), posicao("allow-set-focusable"));
    EXPECT_LT(posicao("allow-set-focusable"), posicao("allow-set-fullscreen"));
    EXPECT_LT(posicao("allow-set-fullscreen"), static_cast<std::ptrdiff_t>(ordem.size()));
}

// "is_enabled" appears in three groups. grupo_de_comandos drops the leading "core:", so the keys
// differ by group, for example "plugin:menu|is_enabled". A set of three distinct entries proves
// none collide.
TEST_F(Manifestos, KeepTheSameCommandNameApartByGroup) {
    std::set<std::string> chaves;
    for (std::string_view grupo : {"autostart", "core:menu", "core:window"}) {
        const Permissao* permissao = procurar_permissao(manifesto(grupo), "allow-is-enabled");
        ASSERT_NE(permissao, nullptr) << grupo;
        ASSERT_THAT(permissao->comandos.permitidos, ElementsAre("is_enabled"));
        chaves.insert(chave_comando(grupo_de_comandos(grupo), permissao->comandos.permitidos[0]));
    }
    EXPECT_THAT(chaves, ElementsAre("plugin:autostart|is_enabled", "plugin:menu|is_enabled",
                                    "plugin:window|is_enabled"));
}

// Every default set is identified as "default", has an empty description and sits alone.
// procurar_conjunto returns the address of the stored set, not a copy.
TEST_F(Manifestos, DescribeEveryDefaultSetWithAnEmptyTextAndNoFurtherSets) {
    for (const auto& [chave, m] : manifestos) {
        SCOPED_TRACE(chave);
        ASSERT_TRUE(m.conjunto_padrao.has_value());
        EXPECT_EQ(m.conjunto_padrao->identificador_conjunto, "default");
        EXPECT_EQ(m.conjunto_padrao->descricao_conjunto, "");
        EXPECT_TRUE(m.conjuntos_extras.empty());
        EXPECT_FALSE(m.esquema_escopo_global.has_value());
        EXPECT_EQ(procurar_conjunto(m, "default"), &*m.conjunto_padrao);
    }
}

// A data slip (a member with "_" or a misspelt name) would make a set name nothing.
TEST_F(Manifestos, ListDefaultMembersThatExistOnceEachAndAllowOnly) {
    // Comparing the set's size with the vector's size catches duplicate members. Members of "core"
    // must be qualified "group:default" references to existing sets; other members must be
    // existing allow- permissions of the same manifest.
    for (const auto& [chave, m] : manifestos) {
        SCOPED_TRACE(chave);
        const auto& membros = m.conjunto_padrao->membros;
        EXPECT_EQ(std::set<std::string>(membros.begin(), membros.end()).size(), membros.size());
        for (const std::string& membro : membros) {
            SCOPED_TRACE(membro);
            EXPECT_FALSE(membro.starts_with("deny-"));
            if (chave == "core") {
                auto referencia = dividir_referencia(membro);
                ASSERT_TRUE(referencia.has_value());
                EXPECT_EQ(referencia->identificador, "default");
                const ManifestoPermissao* alvo = procurar_manifesto(manifestos, referencia->grupo);
                ASSERT_NE(alvo, nullptr);
                EXPECT_NE(procurar_conjunto(*alvo, "default"), nullptr);
            } else {
                EXPECT_TRUE(membro.starts_with("allow-"));
                EXPECT_NE(procurar_permissao(m, membro), nullptr);
            }
        }
    }
}

// Members keep their declared order, not byte order, for example core:path before core:event.
TEST_F(Manifestos, ListDefaultMembersInTheirOwnOrder) {
    EXPECT_THAT(manifesto("core").conjunto_padrao->membros,
                ElementsAre("core:path:default", "core:event:default", "core:window:default",
                            "core:webview:default", "core:app:default", "core:image:default",
                            "core:resources:default", "core:menu:default", "core:tray:default"));
    EXPECT_THAT(manifesto("core:app").conjunto_padrao->membros,
                ElementsAre("allow-version", "allow-name", "allow-toolkit-version", "allow-identifier",
                            "allow-bundle-type", "allow-register-listener", "allow-remove-listener",
                            "allow-supports-multiple-windows"));
    EXPECT_THAT(manifesto("opener").conjunto_padrao->membros,
                ElementsAre("allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"));
    EXPECT_THAT(manifesto("autostart").conjunto_padrao->membros,
                ElementsAre("allow-enable", "allow-disable", "allow-is-enabled"));
}

// Outputs are in byte order because comandos sorts. core:window lists 50 commands outside its set
// (78 commands, 28 members). Groups with as many members as commands leave nothing outside.
TEST_F(Manifestos, LeaveTheNamedCommandsOutsideTheDefaultSets) {
    EXPECT_THAT(fora_do_padrao("core:app"),
                ElementsAre("app_hide", "app_show", "default_window_icon", "fetch_data_store_identifiers",
                            "remove_data_store", "set_app_theme", "set_dock_visibility"));
    EXPECT_THAT(fora_do_padrao("opener"), ElementsAre("open_path"));
    EXPECT_THAT(fora_do_padrao("core:webview"),
                ElementsAre("clear_all_browsing_data", "create_webview", "create_webview_window", "print",
                            "reparent", "set_webview_auto_resize", "set_webview_background_color",
                            "set_webview_focus", "set_webview_position", "set_webview_size",
                            "set_webview_zoom", "webview_close", "webview_hide", "webview_show"));
    EXPECT_EQ(fora_do_padrao("core:window").size(), 50u);
    for (std::string_view grupo : {"autostart", "core:event", "core:image", "core:menu", "core:path",
                                   "core:resources", "core:tray", "notification", "updater"}) {
        EXPECT_THAT(fora_do_padrao(grupo), ::testing::IsEmpty()) << grupo;
    }
}

// The byte order 's' < 't' < 'v' makes these the last three commands of core:app; end() minus the
// iterator equal to 3 places supports_multiple_windows third from last.
TEST_F(Manifestos, PlaceTheToolkitVersionCommandBeforeVersion) {
    std::vector<std::string> app = comandos(manifesto("core:app"));
    auto depois = std::find(app.begin(), app.end(), "supports_multiple_windows");
    ASSERT_NE(depois, app.end());
    ASSERT_EQ(app.end() - depois, 3);
    EXPECT_EQ(depois[1], "toolkit_version");
    EXPECT_EQ(depois[2], "version");
}

// The URL permission has no commands. Its allow scope holds four one-key objects in this order,
// and it has no deny scope.
TEST_F(Manifestos, GiveTheOpenerItsDefaultUrlsAsAScopeWithoutCommands) {
    const Permissao* urls = procurar_permissao(manifesto("opener"), "allow-default-urls");
    ASSERT_NE(urls, nullptr);
    EXPECT_EQ(urls->comandos, ComandosPermissao{});
    ASSERT_TRUE(urls->escopo.permitidos.has_value());
    EXPECT_THAT(*urls->escopo.permitidos,
                ElementsAre(platform::Json{{"url", "mailto:*"}}, platform::Json{{"url", "tel:*"}},
                            platform::Json{{"url", "http://*"}}, platform::Json{{"url", "https://*"}}));
    for (const platform::Json& entrada : *urls->escopo.permitidos) {
        EXPECT_TRUE(entrada.is_object());
        EXPECT_EQ(entrada.size(), 1u);
    }
    EXPECT_FALSE(urls->escopo.negados.has_value());
}

// The "core" manifest answers neither bare nor qualified identifiers. procurar_conjunto does not
// follow references, and procurar_manifesto matches whole keys only, so "core:" finds nothing.
TEST_F(Manifestos, HaveAnEmptyCoreManifestBesidesItsDefaultSet) {
    const ManifestoPermissao& nucleo = manifesto("core");
    EXPECT_TRUE(nucleo.permissoes.empty());
    for (std::string_view identificador : {"allow-version", "default", "path:default", "allow-close"}) {
        EXPECT_EQ(procurar_permissao(nucleo, identificador), nullptr) << identificador;
    }
    EXPECT_EQ(procurar_conjunto(nucleo, "path:default"), nullptr);
    EXPECT_EQ(procurar_manifesto(manifestos, "core:"), nullptr);
    EXPECT_NE(procurar_manifesto(manifestos, "updater"), nullptr);
}

// Building is deterministic: a second call compares equal to the fixture's copy.
TEST_F(Manifestos, AreTheSameEachTimeTheyAreBuilt) {
    EXPECT_EQ(montar_manifestos(), manifestos);
}

// Splitting happens at the last colon, for example "a:b:c:d" into group "a:b:c" and identifier
// "d". A leading or trailing colon gives an empty part instead of nullopt; only a text without any
// colon gives nullopt.
TEST(ReferenciaQualificada, SplitsAtTheLastColon) {
    struct Caso {
        std::string_view referencia;
        std::optional<ReferenciaQualificada> esperada;
    };
    const Caso casos[] = {
        {"core:path:default", ReferenciaQualificada{"core:path", "default"}},
        {"core:default", ReferenciaQualificada{"core", "default"}},
        {"notification:allow-notify", ReferenciaQualificada{"notification", "allow-notify"}},
        {"core:window:allow-is-enabled", ReferenciaQualificada{"core:window", "allow-is-enabled"}},
        {"a:b:c:d", ReferenciaQualificada{"a:b:c", "d"}},
        {":default", ReferenciaQualificada{"", "default"}},
        {"opener:", ReferenciaQualificada{"opener", ""}},
        {"allow-notify", std::nullopt},
        {"", std::nullopt},
    };
    for (const Caso& caso : casos) {
        EXPECT_EQ(dividir_referencia(caso.referencia), caso.esperada) << caso.referencia;
    }
}

// Because the split happens at the last colon, a group key that itself contains a colon, such as
// "core:path", stays whole and reaches that manifest's default set.
TEST(ReferenciaQualificada, ReachesTheSetOfTheGroupKeyWithColons) {
    const ManifestosPermissao manifestos = montar_manifestos();
    auto referencia = dividir_referencia("core:path:default");
    ASSERT_TRUE(referencia.has_value());
    const ManifestoPermissao* caminho = procurar_manifesto(manifestos, referencia->grupo);
    ASSERT_NE(caminho, nullptr);
    EXPECT_EQ(procurar_conjunto(*caminho, referencia->identificador), &*caminho->conjunto_padrao);
}

// Only one leading "core:" is removed: "core:core:app" becomes "core:app", while "core" and
// "corex:y" stay as they are. chave_comando then joins "plugin:", the group, "|" and the command.
TEST(ChaveComando, DropsOnlyALeadingCoreFromTheGroup) {
    const std::pair<std::string_view, std::string_view> casos[] = {
        {"core:app", "app"}, {"core:window", "window"}, {"opener", "opener"},
        {"core", "core"},    {"corex:y", "corex:y"},    {"core:core:app", "core:app"},
    };
    for (const auto& [manifesto, grupo] : casos) {
        EXPECT_EQ(grupo_de_comandos(manifesto), grupo) << manifesto;
    }
    EXPECT_EQ(chave_comando("window", "is_visible"), "plugin:window|is_visible");
}

}  // namespace
