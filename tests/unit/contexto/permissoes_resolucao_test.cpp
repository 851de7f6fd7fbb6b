// Resolving capabilities into grant tables: the program's own table (its keys, entries
// and global scope) and, on small manifests, how sets, deny lists, scopes and pattern
// errors resolve.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contexto/permissoes.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr std::string_view origem = "https://velto.tarvo.example";

// One expected group: a group name and its command names, listed in the order the table's keys
// come out.
struct GrupoEsperado {
    std::string_view grupo;
    std::vector<std::string_view> comandos;
};

// The granted commands by group, in the order of the table's keys.
const std::vector<GrupoEsperado>& grupos_concedidos() {
    // Built once on first call. The group sizes 8+3+4+5+22+16+2+8+1+12+4+28 add to the 113 keys
    // asserted below, so adding or removing a command here changes that count.
    static const std::vector<GrupoEsperado> grupos = {
        {"app",
         {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
          "supports_multiple_windows", "toolkit_version", "version"}},
        {"autostart", {"disable", "enable", "is_enabled"}},
        {"event", {"emit", "emit_to", "listen", "unlisten"}},
        {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
        {"menu",
         {"append",
          "create_default",
          "get",
          "insert",
          "is_checked",
          "is_enabled",
          "items",
          "new",
          "popup",
          "prepend",
          "remove",
          "remove_at",
          "set_accelerator",
          "set_as_app_menu",
          "set_as_help_menu_for_nsapp",
          "set_as_window_menu",
          "set_as_windows_menu_for_nsapp",
          "set_checked",
          "set_enabled",
          "set_icon",
          "set_text",
          "text"}},
        {"notification",
         {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
          "get_pending", "is_permission_granted", "list_channels", "notify", "permission_state",
          "register_action_types", "register_listener", "remove_active", "request_permission", "show"}},
        {"opener", {"open_url", "reveal_item_in_dir"}},
        {"path",
         {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
          "resolve_directory"}},
        {"resources", {"close"}},
        {"tray",
         {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
          "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
          "set_visible"}},
        {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
        {"window", {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
                    "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
                    "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
                    "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
                    "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
                    "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
                    "scale_factor",       "scene_identifier",   "theme",           "title"}},
    };
    return grupos;
}

// The six notification commands that capacidade_do_programa grants a second time through explicit
// allow-* permissions, after notification:default. Their keys therefore get two grants' worth of
// entries.
const std::vector<std::string_view> notificacoes_repetidas = {"check_permissions",     "notify",
                                                              "register_action_types", "register_listener",
                                                              "request_permission",    "show"};

// One-key JSON object, used to write scope entries such as {"url": "a:*"}.
platform::Json objeto(std::string_view chave, std::string_view valor) {
    return platform::Json::object({{chave, valor}});
}

// Keys in map order. The map is ordered by std::less, so the list is sorted, and comparisons
// against it check order as well as content.
std::vector<std::string> chaves(
    const std::map<std::string, std::vector<ConcessaoComando>, std::less<>>& mapa) {
    std::vector<std::string> resultado;
    for (const auto& [chave, _] : mapa) {
        resultado.push_back(chave);
    }
    return resultado;
}

// Source texts of compiled glob patterns, so that window patterns can be compared as strings.
std::vector<std::string> textos(const std::vector<platform::GlobPattern>& padroes) {
    std::vector<std::string> resultado;
    for (const auto& padrao : padroes) {
        resultado.push_back(padrao.text);
    }
    return resultado;
}

// "local", or the text of the remote pattern.
std::string contexto(const ConcessaoComando& entrada) {
    return entrada.contexto.remoto ? entrada.contexto.remoto->text : "local";
}

// Resolves the program's capability once per suite and shares the table read-only (through a const
// reference) across every test below.
class TabelaDoPrograma : public ::testing::Test {
protected:
    // Moves the resolved value into a heap table that lives until TearDownTestSuite. A failed
    // resolution prints the resolver's error text.
    static void SetUpTestSuite() {
        auto resolvida = resolver_capacidade(capacidade_do_programa(origem), montar_manifestos());
        ASSERT_TRUE(resolvida.ok()) << resolvida.error().text;
        tabela_ = new TabelaPermissoes(std::move(resolvida).value());
    }
    // Frees the shared table and resets the pointer, so that a later suite's setup starts from
    // null.
    static void TearDownTestSuite() {
        delete tabela_;
        tabela_ = nullptr;
    }
    static const TabelaPermissoes& tabela() { return *tabela_; }

private:
    static inline TabelaPermissoes* tabela_ = nullptr;
};

// The origin is expanded into four remote patterns. The grants are the four default sets followed
// by six explicit notification allow-* permissions, which are the source of the duplicated entries
// counted later.
TEST(CapacidadeDoPrograma, GrantsWindowMainBothOriginsAndTheDefaultSets) {
    const Capacidade capacidade = capacidade_do_programa("https://exemplo.test");
    EXPECT_THAT(capacidade.janelas_permitidas, ElementsAre("main"));
    EXPECT_TRUE(capacidade.origem_local);
    EXPECT_THAT(capacidade.padroes_remotos, ElementsAre("https://exemplo.test", "https://exemplo.test/",
                                                        "https://exemplo.test/*", "https://exemplo.test/**"));
    EXPECT_THAT(
        capacidade.permissoes_concedidas,
        ElementsAre("core:default", "autostart:default", "notification:default", "opener:default",
                    "notification:allow-check-permissions", "notification:allow-notify",
                    "notification:allow-register-action-types", "notification:allow-register-listener",
                    "notification:allow-request-permission", "notification:allow-show"));
}

// Builds every expected key with chave_comando, group by group, in grupos_concedidos order.
TEST_F(TabelaDoPrograma, ListsTheGrantedKeysGroupByGroup) {
    std::vector<std::string> esperadas;
    for (const GrupoEsperado& grupo : grupos_concedidos()) {
        for (std::string_view comando : grupo.comandos) {
            esperadas.push_back(chave_comando(grupo.grupo, comando));
        }
    }
    // Guards the expected list itself, so that a miscounted edit to grupos_concedidos fails here
    // rather than as a confusing element mismatch.
    ASSERT_EQ(esperadas.size(), 113u);
    // ElementsAreArray checks order too, so the expected list must follow the map's sorted key
    // order.
    EXPECT_THAT(chaves(tabela().comandos_permitidos), ElementsAreArray(esperadas));
}

// No key with the updater prefix may appear at all, and the opener's open_path key is not granted,
// even though other opener commands are.
TEST_F(TabelaDoPrograma, GrantsNothingOfTheUpdaterNorTheOpenersFilePaths) {
    for (const auto& [chave, _] : tabela().comandos_permitidos) {
        EXPECT_FALSE(chave.starts_with("plugin:updater|")) << chave;
    }
    EXPECT_FALSE(tabela().comandos_permitidos.contains("plugin:opener|open_path"));
}

// Worked numbers: 113 keys, 6 of them repeated, so 107 keys have 5 entries and 6 have 10. That
// gives 107×5 + 6×10 = 595 entries, each with one window glob, so 595 globs. Four of every five
// entries are remote: 595×4/5 = 476.
TEST_F(TabelaDoPrograma, GivesFiveEntriesPerGrantAndTenToTheNotificationsNamedAgain) {
    std::size_t cinco = 0, dez = 0, globs = 0, remotos = 0;
    for (const auto& [chave, entradas] : tabela().comandos_permitidos) {
        SCOPED_TRACE(chave);
        bool repetida = false;
        // A key counts as repeated when it equals the key of any of the six named notification
        // commands.
        for (std::string_view comando : notificacoes_repetidas) {
            repetida = repetida || chave == chave_comando("notification", comando);
        }
        EXPECT_EQ(entradas.size(), repetida ? 10u : 5u);
        (entradas.size() == 10 ? dez : cinco)++;
        for (const ConcessaoComando& entrada : entradas) {
            globs += entrada.padroes_janela.size();
            remotos += entrada.contexto.remoto ? 1 : 0;
        }
    }
    EXPECT_EQ(cinco, 107u);
    EXPECT_EQ(dez, 6u);
    EXPECT_EQ(globs, 595u);
    EXPECT_EQ(remotos, 476u);
}

// Each grant contributes local plus the four remote patterns in that order. i % 5 makes a key's
// second grant (entries 5–9) repeat the same sequence.
TEST_F(TabelaDoPrograma, OrdersEachGrantsEntriesLocalThenTheFourRemotePatterns) {
    const std::vector<std::string> ordem = {"local", std::string(origem), std::string(origem) + "/",
                                            std::string(origem) + "/*", std::string(origem) + "/**"};
    for (const auto& [chave, entradas] : tabela().comandos_permitidos) {
        SCOPED_TRACE(chave);
        for (std::size_t i = 0; i < entradas.size(); ++i) {
            // Every entry is bound to the single window "main", has no webview patterns and
            // carries no scope reference.
            EXPECT_EQ(contexto(entradas[i]), ordem[i % ordem.size()]) << i;
            EXPECT_THAT(textos(entradas[i].padroes_janela), ElementsAre("main"));
            EXPECT_THAT(entradas[i].padroes_webview, IsEmpty());
            EXPECT_FALSE(entradas[i].ref_escopo.has_value());
        }
    }
}

// The program's grant has no deny lists and no per-command scopes. Its only scope is global, under
// "opener", with four URL patterns allowed and none denied.
TEST_F(TabelaDoPrograma, DeniesNothingAndOffersTheOpenerItsUrls) {
    EXPECT_THAT(tabela().comandos_negados, IsEmpty());
    EXPECT_THAT(tabela().escopos_comando, IsEmpty());
    EXPECT_FALSE(tabela().conferir_comandos_proprios);
    ASSERT_EQ(tabela().escopo_global.size(), 1u);
    const auto abridor = tabela().escopo_global.find("opener");
    ASSERT_NE(abridor, tabela().escopo_global.end());
    EXPECT_THAT(abridor->second.permitidos,
                ElementsAre(platform::Json{{"url", "mailto:*"}}, platform::Json{{"url", "tel:*"}},
                            platform::Json{{"url", "http://*"}}, platform::Json{{"url", "https://*"}}));
    EXPECT_THAT(abridor->second.negados, IsEmpty());
}

// Resolution is deterministic: the same capability and manifests yield an equal table.
TEST_F(TabelaDoPrograma, IsWhatResolvingAgainYields) {
    auto outra = resolver_capacidade(capacidade_do_programa(origem), montar_manifestos());
    ASSERT_TRUE(outra.ok()) << outra.error().text;
    EXPECT_EQ(*outra, tabela());
    // Equality reads the pattern texts, so a table built on another origin differs.
    auto alheia = resolver_capacidade(capacidade_do_programa("https://outra.example"), montar_manifestos());
    ASSERT_TRUE(alheia.ok()) << alheia.error().text;
    EXPECT_NE(*alheia, tabela());
    // The other origin changes only the remote pattern texts, not which keys are granted.
    EXPECT_EQ(chaves(alheia->comandos_permitidos), chaves(tabela().comandos_permitidos));
}

// Small manifests that exercise what the program's own grant does not: nested and
// further sets, deny lists, scopes with and without commands, no own origin.
class Resolucao : public ::testing::Test {
protected:
    // A permission with allow and deny command lists and no scope.
    static Permissao permissao(std::string id, std::vector<std::string> permitidos,
                               std::vector<std::string> negados = {}) {
        Permissao p;
        p.identificador_permissao = std::move(id);
        p.comandos = {std::move(permitidos), std::move(negados)};
        return p;
    }
    // The id is copied out before p is moved, so the key never reads from an already-moved
    // permission.
    static void inserir(ManifestoPermissao& m, Permissao p) {
        std::string id = p.identificador_permissao;
        m.permissoes.emplace(std::move(id), std::move(p));
    }
    // A set with the given id and members, and an empty second field.
    static ConjuntoPermissoes conjunto(std::string id, std::vector<std::string> membros) {
        return {std::move(id), "", std::move(membros)};
    }

    // "core:a" has allow-x, allow-y and deny-y, plus a default set that also pulls in plug's
    // "extra" set. "plug" has allow-z, "urls" (a scope with no commands) and allow-w (a command
    // with a scope). The capability grants windows main and aux*, with no local origin and one
    // remote pattern.
    void SetUp() override {
        ManifestoPermissao& a = manifestos["core:a"];
        inserir(a, permissao("allow-x", {"x"}));
        inserir(a, permissao("allow-y", {"y"}));
        inserir(a, permissao("deny-y", {}, {"y"}));
        // The members are listed y, extra, x, but the resulting keys still come out sorted (x
        // before y), because the table is a map.
        a.conjunto_padrao = conjunto("default", {"allow-y", "plug:extra", "allow-x"});
        ManifestoPermissao& plug = manifestos["plug"];
        inserir(plug, permissao("allow-z", {"z"}));
        Permissao urls;
        urls.identificador_permissao = "urls";
        urls.escopo.permitidos = std::vector<platform::Json>{objeto("url", "a:*")};
        urls.escopo.negados = std::vector<platform::Json>{objeto("url", "a:b")};
        inserir(plug, urls);
        Permissao com_escopo = permissao("allow-w", {"w"});
        com_escopo.escopo.permitidos = std::vector<platform::Json>{objeto("path", "/tmp")};
        inserir(plug, com_escopo);
        plug.conjuntos_extras.emplace("extra", conjunto("extra", {"allow-z", "urls"}));
        plug.conjunto_padrao = conjunto("default", {"allow-w"});

        capacidade.janelas_permitidas = {"main", "aux*"};
        capacidade.origem_local = false;
        capacidade.padroes_remotos = {"https://r.example/*"};
    }

    // Sets the grants and resolves. Other capability fields persist within a test, so a change
    // made before one call also affects the next call.
    platform::Result<TabelaPermissoes> resolver(std::vector<std::string> concedidas) {
        capacidade.permissoes_concedidas = std::move(concedidas);
        return resolver_capacidade(capacidade, manifestos);
    }

    ManifestosPermissao manifestos;
    Capacidade capacidade;
};

// core:a:default reaches allow-y and allow-x, and through plug:extra reaches allow-z and urls.
// "urls" has no commands, so its scope lands in the global scope under "plug". plug:default is not
// reached, so w does not appear.
TEST_F(Resolucao, ExpandsNestedSetsAcrossGroupsInMemberOrder) {
    auto tabela = resolver({"core:a:default"});
    ASSERT_TRUE(tabela.ok()) << tabela.error().text;
    EXPECT_THAT(chaves(tabela->comandos_permitidos),
                ElementsAre("plugin:a|x", "plugin:a|y", "plugin:plug|z"));
    for (const auto& [chave, entradas] : tabela->comandos_permitidos) {
        SCOPED_TRACE(chave);
        // Without the own origin only the remote pattern is granted.
        ASSERT_EQ(entradas.size(), 1u);
        EXPECT_EQ(contexto(entradas[0]), "https://r.example/*");
        EXPECT_THAT(textos(entradas[0].padroes_janela), ElementsAre("main", "aux*"));
    }
    ASSERT_TRUE(tabela->escopo_global.contains("plug"));
    EXPECT_EQ(tabela->escopo_global.at("plug"), (Escopo{{objeto("url", "a:*")}, {objeto("url", "a:b")}}));
    EXPECT_THAT(tabela->comandos_negados, IsEmpty());
}

// x is granted directly and through default: 2 grants × (local + remote) = 4 entries, in grant
// order. z is reached through default→extra and through plug:extra, also 4 entries. urls is
// reached three times (via default→extra, plug:extra and plug:urls), giving 3 allowed scope
// entries.
TEST_F(Resolucao, AddsRepeatedGrantsAgainWithoutMerging) {
    capacidade.origem_local = true;
    auto tabela = resolver({"core:a:allow-x", "core:a:default", "plug:extra", "plug:urls"});
    ASSERT_TRUE(tabela.ok()) << tabela.error().text;
    std::vector<std::string> ordem;
    for (const ConcessaoComando& entrada : tabela->comandos_permitidos.at("plugin:a|x")) {
        ordem.push_back(contexto(entrada));
    }
    EXPECT_THAT(ordem, ElementsAre("local", "https://r.example/*", "local", "https://r.example/*"));
    EXPECT_EQ(tabela->comandos_permitidos.at("plugin:plug|z").size(), 4u);
    EXPECT_EQ(tabela->escopo_global.at("plug").permitidos.size(), 3u);
}

// A deny-only permission adds its command to the denied map and allows nothing.
TEST_F(Resolucao, FillsTheDeniedCommandsFromDenyLists) {
    auto tabela = resolver({"core:a:deny-y"});
    ASSERT_TRUE(tabela.ok()) << tabela.error().text;
    EXPECT_THAT(tabela->comandos_permitidos, IsEmpty());
    EXPECT_THAT(chaves(tabela->comandos_negados), ElementsAre("plugin:a|y"));
}

// A scope on a permission that has commands is stored in escopos_comando and referenced from each
// entry's ref_escopo, instead of going into the global scope.
TEST_F(Resolucao, BindsTheScopeOfAPermissionWithCommandsToItsEntries) {
    auto tabela = resolver({"plug:default"});
    ASSERT_TRUE(tabela.ok()) << tabela.error().text;
    const auto& entradas = tabela->comandos_permitidos.at("plugin:plug|w");
    ASSERT_EQ(entradas.size(), 1u);
    ASSERT_TRUE(entradas[0].ref_escopo.has_value());
    ASSERT_TRUE(tabela->escopos_comando.contains(*entradas[0].ref_escopo));
    EXPECT_EQ(tabela->escopos_comando.at(*entradas[0].ref_escopo), (Escopo{{objeto("path", "/tmp")}, {}}));
    EXPECT_THAT(tabela->escopo_global, IsEmpty());
}

// The cases are: an unknown manifest, an unknown permission, a name differing only in case, an id
// with no manifest, the manifest "a" (as opposed to "core:a"), and a set cycle default →
// ciclo:volta → default.
TEST_F(Resolucao, RefusesGrantsThatNameNothing) {
    ManifestoPermissao& ciclo = manifestos["ciclo"];
    ciclo.conjunto_padrao = conjunto("default", {"ciclo:volta"});
    ciclo.conjuntos_extras.emplace("volta", conjunto("volta", {"default"}));
    struct Caso {
        std::string concedida;
        std::string_view erro;
    };
    const Caso casos[] = {
        {"nada:default", "\"nada\""},
        {"core:a:allow-nada", "\"core:a:allow-nada\""},
        {"core:a:Allow-x", "\"core:a:Allow-x\""},
        {"allow-x", "\"allow-x\""},
        {"a:allow-x", "\"a\""},
        {"ciclo:default", "contains itself"},
    };
    for (const Caso& caso : casos) {
        auto tabela = resolver({caso.concedida});
        ASSERT_FALSE(tabela.ok()) << caso.concedida;
        EXPECT_THAT(tabela.error().text, HasSubstr(caso.erro)) << caso.concedida;
    }
}

// The error quotes the pattern that failed to compile. The remote list is reset before the window
// case, because the capability keeps the bad remote pattern between calls.
TEST_F(Resolucao, FailsOnAPatternThatDoesNotCompile) {
    capacidade.padroes_remotos = {"https://r.example/*", "https://r.example/(("};
    auto remoto = resolver({"core:a:allow-x"});
    ASSERT_FALSE(remoto.ok());
    EXPECT_THAT(remoto.error().text, HasSubstr("https://r.example/(("));

    capacidade.padroes_remotos = {"https://r.example/*"};
    capacidade.janelas_permitidas = {"main", "[main"};
    auto janela = resolver({"core:a:allow-x"});
    ASSERT_FALSE(janela.ok());
    EXPECT_THAT(janela.error().text, HasSubstr("[main"));
}

}  // namespace
