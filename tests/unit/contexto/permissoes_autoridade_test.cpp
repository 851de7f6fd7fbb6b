// The command authority built on the program's table: which calls it admits, which it
// refuses and with what text, and the scope it offers the opener.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "contexto/contexto_plataforma.h"
#include "contexto/permissoes.h"
#include "platform/command_authority.h"

namespace {

using ::testing::ElementsAre;

// Checks the command authority built from the program's capability. resolver_capacidade turns a
// Capacidade and the manifests into a permission table, autoridade_de_comandos builds a
// platform::CommandAuthority from both, and authorize_command decides each call from the command
// key and the caller's window label, web-view label, own-origin flag and page URL. The decidir
// helper turns each Chamada into a caller and returns nothing or the refusal text, which has the
// same form for every refusal seen here. The AutoridadeMontada fixture builds a small manifest by
// hand to reach denials, web-view patterns and own-command lookup. origem is the remote origin
// granted to the program.
constexpr std::string_view origem = "https://velto.tarvo.example";

// If resolution fails, the failure is recorded and the authority is built from an empty table, so
// later checks report refusals instead of reading a missing value.
platform::CommandAuthority autoridade_de(const Capacidade& capacidade, ManifestosPermissao manifestos) {
    auto tabela = resolver_capacidade(capacidade, manifestos);
    EXPECT_TRUE(tabela.ok()) << tabela.error().text;
    return autoridade_de_comandos(manifestos, tabela.ok() ? tabela.value() : TabelaPermissoes{});
}

// A function-local static, built on first use and shared by every test that calls this.
const platform::CommandAuthority& autoridade_do_programa() {
    static const platform::CommandAuthority autoridade =
        autoridade_de(capacidade_do_programa(origem), montar_manifestos());
    return autoridade;
}

// Fields are filled by position in the tables below. Unset fields mean window and web view "main",
// a page that is not the application's own, and no URL.
struct Chamada {
    std::string_view descricao;
    std::string_view chave;
    std::string_view janela = "main";
    bool propria = false;                                // the page counts as the application's own origin
    std::optional<std::string_view> url = std::nullopt;  // the page's URL
    std::string_view webview = "main";
};

// Nothing when admitted, else the refusal text.
std::optional<std::string> decidir(const platform::CommandAuthority& autoridade, const Chamada& chamada) {
    // An unparsable URL records a failure and leaves url empty, so the call is then decided as one
    // without a URL.
    std::optional<platform::Url> url;
    if (chamada.url) {
        auto lida = platform::parse_url(*chamada.url);
        EXPECT_TRUE(lida.ok()) << *chamada.url;
        if (lida.ok()) {
            url = std::move(lida).value();
        }
    }
    // The caller holds a pointer to the local Url, which stays alive until authorize_command
    // returns.
    platform::CommandCaller quem{std::string(chamada.janela), std::string(chamada.webview), chamada.propria,
                                 url ? &*url : nullptr};
    platform::Result<void> decisao = platform::authorize_command(autoridade, chamada.chave, quem);
    if (decisao.ok()) {
        return std::nullopt;
    }
    return decisao.error().text;
}

// For example recusa("plugin:a|y") gives "Command plugin:a|y not allowed by ACL"; the key is
// quoted exactly as given.
std::string recusa(std::string_view chave) {
    return "Command " + std::string(chave) + " not allowed by ACL";
}

// Any page of the origin passes, whatever its path, query, fragment or explicit default port.
// Own-origin pages pass even without a URL. A key granted twice passes like one granted once.
// Commands without the "plugin:" prefix pass from the own origin.
TEST(AutoridadeDoPrograma, AdmitsThePagesOfTheRemoteOriginInWindowMain) {
    const Chamada casos[] = {
        {"root", "plugin:window|is_visible", "main", false, "https://velto.tarvo.example/"},
        {"root without slash", "plugin:window|is_visible", "main", false, "https://velto.tarvo.example"},
        {"deep path", "plugin:window|is_visible", "main", false, "https://velto.tarvo.example/a/b/c.html"},
        {"query", "plugin:window|is_visible", "main", false, "https://velto.tarvo.example/?aba=2&x=%20"},
        {"fragment", "plugin:window|is_visible", "main", false, "https://velto.tarvo.example/#/painel"},
        {"all at once", "plugin:window|is_visible", "main", false, "https://velto.tarvo.example/a/b?c=d#e"},
        {"explicit default port", "plugin:window|is_visible", "main", false,
         "https://velto.tarvo.example:443/x"},
        {"own origin", "plugin:window|is_visible", "main", true, "https://velto.tarvo.example/"},
        {"own origin without URL", "plugin:window|is_visible", "main", true, std::nullopt},
        {"notification granted twice", "plugin:notification|notify", "main", false,
         "https://velto.tarvo.example/"},
        {"notification granted once", "plugin:notification|batch", "main", false,
         "https://velto.tarvo.example/"},
        {"opener URLs", "plugin:opener|open_url", "main", false, "https://velto.tarvo.example/"},
        {"framework version", "plugin:app|toolkit_version", "main", true, std::nullopt},
        {"own command from own origin", "velto_vivo", "main", true, "https://velto.tarvo.example/"},
        {"own notification command", "mostrar_notificacao", "main", true, "https://velto.tarvo.example/"},
    };
    for (const Chamada& caso : casos) {
        EXPECT_EQ(decidir(autoridade_do_programa(), caso), std::nullopt) << caso.descricao;
    }
}

// Every case expects the refusal text built from its own key. Origin cases differ by scheme, host
// or port, or carry the origin only in the path. A remote page without a URL has nothing to match.
// Window labels must match exactly, so "Main" and "main2" fail. Updater commands and commands
// outside the default sets were never granted. Keys are compared exactly, including case, the
// "plugin:" prefix, a trailing space and the group name rather than the manifest key.
TEST(AutoridadeDoPrograma, RefusesOtherOriginsWindowsAndUngrantedKeysByName) {
    const Chamada casos[] = {
        {"other origin", "plugin:window|is_visible", "main", false, "https://outra.example/"},
        {"other scheme", "plugin:window|is_visible", "main", false, "http://velto.tarvo.example/"},
        {"subdomain", "plugin:window|is_visible", "main", false, "https://x.velto.tarvo.example/"},
        {"host as prefix", "plugin:window|is_visible", "main", false,
         "https://velto.tarvo.example.outra.example/"},
        {"other port", "plugin:window|is_visible", "main", false, "https://velto.tarvo.example:8443/"},
        {"origin only in path", "plugin:window|is_visible", "main", false,
         "https://outra.example/https://velto.tarvo.example/"},
        {"remote page without URL", "plugin:window|is_visible", "main", false, std::nullopt},
        {"twice-granted key, other origin", "plugin:notification|notify", "main", false,
         "https://outra.example/"},
        {"other window", "plugin:window|is_visible", "config", false, "https://velto.tarvo.example/"},
        {"other window, own origin", "plugin:window|is_visible", "config", true, std::nullopt},
        {"window label case", "plugin:window|is_visible", "Main", true, std::nullopt},
        {"window label prefix", "plugin:window|is_visible", "main2", true, std::nullopt},
        {"updater check", "plugin:updater|check", "main", true, std::nullopt},
        {"updater download", "plugin:updater|download", "main", true, std::nullopt},
        {"updater install", "plugin:updater|install", "main", true, std::nullopt},
        {"updater download and install", "plugin:updater|download_and_install", "main", true, std::nullopt},
        {"opener file paths", "plugin:opener|open_path", "main", true, std::nullopt},
        {"outside the window default set", "plugin:window|set_focus", "main", true, std::nullopt},
        {"outside the web-view default set", "plugin:webview|print", "main", true, std::nullopt},
        {"outside the app default set", "plugin:app|app_hide", "main", true, std::nullopt},
        {"command in upper case", "plugin:window|IS_VISIBLE", "main", true, std::nullopt},
        {"group in upper case", "plugin:Window|is_visible", "main", true, std::nullopt},
        // Without the exact prefix the name is no plug-in command; a remote page may call
        // none of the application's own commands either.
        {"prefix in upper case", "Plugin:window|is_visible", "main", false, "https://velto.tarvo.example/"},
        {"manifest key instead of group", "plugin:core:window|is_visible", "main", true, std::nullopt},
        {"trailing space", "plugin:window|is_visible ", "main", true, std::nullopt},
        {"own command from another origin", "velto_vivo", "main", false, "https://outra.example/"},
        {"own command from the remote origin not counted as own", "mostrar_notificacao", "main", false,
         "https://velto.tarvo.example/"},
    };
    for (const Chamada& caso : casos) {
        EXPECT_EQ(decidir(autoridade_do_programa(), caso), recusa(caso.chave)) << caso.descricao;
    }
}

// Only "opener" has a global scope: its four URL objects and no denials. The lookup is exact, so
// "core:opener", "Opener" and "" find nothing.
TEST(AutoridadeDoPrograma, OffersTheOpenerItsUrlsAndNoOtherPluginAScope) {
    const platform::CommandScope* abridor =
        platform::command_global_scope(autoridade_do_programa(), "opener");
    ASSERT_NE(abridor, nullptr);
    EXPECT_THAT(abridor->allowed,
                ElementsAre(platform::Json{{"url", "mailto:*"}}, platform::Json{{"url", "tel:*"}},
                            platform::Json{{"url", "http://*"}}, platform::Json{{"url", "https://*"}}));
    EXPECT_TRUE(abridor->denied.empty());
    for (std::string_view outro : {"notification", "window", "core:opener", "Opener", ""}) {
        EXPECT_EQ(platform::command_global_scope(autoridade_do_programa(), outro), nullptr) << outro;
    }
}

// The authority keeps the converted table and manifests. Both must equal conversions of a fresh
// resolution, which also shows that resolution repeats exactly.
TEST(AutoridadeDoPrograma, KeepsTheManifestsAndTheTableItWasBuiltFrom) {
    auto tabela = resolver_capacidade(capacidade_do_programa(origem), montar_manifestos());
    ASSERT_TRUE(tabela.ok()) << tabela.error().text;
    EXPECT_EQ(autoridade_do_programa().table(), tabela_da_plataforma(*tabela));
    EXPECT_EQ(autoridade_do_programa().manifests(), manifestos_da_plataforma(montar_manifestos()));
}

// Tables the program's grant never produces: denials, web-view patterns, own commands
// that are looked up.
class AutoridadeMontada : public ::testing::Test {
protected:
    void SetUp() override {
        ManifestoPermissao& m = manifestos["core:a"];
        for (const char* comando : {"x", "y"}) {
            Permissao permitir;
            permitir.identificador_permissao = std::string("allow-") + comando;
            permitir.comandos.permitidos = {comando};
            m.permissoes.emplace(permitir.identificador_permissao, permitir);
        }
        Permissao negar;
        negar.identificador_permissao = "deny-y";
        negar.comandos.negados = {"y"};
        m.permissoes.emplace("deny-y", negar);
        capacidade.janelas_permitidas = {"main"};
        capacidade.padroes_remotos = {"https://r.example/*"};
    }

    ManifestosPermissao manifestos;
    Capacidade capacidade;
};

// A denial outweighs an allow: y is granted through allow-y and refused because deny-y is also
// granted.
TEST_F(AutoridadeMontada, RefusesADeniedKeyEvenWhenAnEntryAllowsIt) {
    capacidade.permissoes_concedidas = {"core:a:allow-x", "core:a:allow-y", "core:a:deny-y"};
    auto autoridade = autoridade_de(capacidade, manifestos);
    EXPECT_EQ(decidir(autoridade, {"allowed", "plugin:a|x", "main", true}), std::nullopt);
    EXPECT_EQ(decidir(autoridade, {"denied", "plugin:a|y", "main", true}), recusa("plugin:a|y"));
}

TEST_F(AutoridadeMontada, AdmitsByTheWebViewLabelWhenTheWindowLabelDoesNotMatch) {
    capacidade.permissoes_concedidas = {"core:a:allow-x"};
    auto tabela = resolver_capacidade(capacidade, manifestos);
    ASSERT_TRUE(tabela.ok()) << tabela.error().text;
    auto painel = platform::compile_glob_pattern("painel-*");
    ASSERT_TRUE(painel.ok()) << painel.error().text;
    // at() requires that resolution produced an entry for "plugin:a|x". Every entry for that key
    // gets the web-view glob.
    for (ConcessaoComando& entrada : tabela->comandos_permitidos.at("plugin:a|x")) {
        entrada.padroes_webview.push_back(*painel);
    }
    auto autoridade = autoridade_de_comandos(manifestos, tabela.value());
    // Either label suffices: a matching web-view label admits the call in window "outra", and
    // window "main" admits it under web view "outra". When neither label matches, the call is
    // refused.
    EXPECT_EQ(decidir(autoridade, {"web view", "plugin:a|x", "outra", true, std::nullopt, "painel-1"}),
              std::nullopt);
    EXPECT_EQ(decidir(autoridade, {"window", "plugin:a|x", "main", true, std::nullopt, "outra"}),
              std::nullopt);
    EXPECT_EQ(decidir(autoridade, {"neither", "plugin:a|x", "outra", true, std::nullopt, "outra"}),
              recusa("plugin:a|x"));
}

// With the own-origin flag cleared, an own page is refused even though its URL matches the remote
// pattern, while a remote page on that pattern is still admitted.
TEST_F(AutoridadeMontada, WithoutTheOwnOriginAdmitsOnlyRemotePages) {
    capacidade.origem_local = false;
    capacidade.permissoes_concedidas = {"core:a:allow-x"};
    auto autoridade = autoridade_de(capacidade, manifestos);
    EXPECT_EQ(decidir(autoridade, {"own origin", "plugin:a|x", "main", true, "https://r.example/"}),
              recusa("plugin:a|x"));
    EXPECT_EQ(decidir(autoridade, {"remote", "plugin:a|x", "main", false, "https://r.example/p"}),
              std::nullopt);
}

TEST_F(AutoridadeMontada, LooksUpOwnCommandsWhenTheTableAsksForIt) {
    capacidade.permissoes_concedidas = {"core:a:allow-x"};
    auto tabela = resolver_capacidade(capacidade, manifestos);
    ASSERT_TRUE(tabela.ok()) << tabela.error().text;
    // The flag makes own commands go through the table. velto_vivo has no entry there, so it is
    // refused, while the granted plug-in command still passes.
    tabela->conferir_comandos_proprios = true;
    auto autoridade = autoridade_de_comandos(manifestos, tabela.value());
    EXPECT_EQ(decidir(autoridade, {"own command", "velto_vivo", "main", true}), recusa("velto_vivo"));
    EXPECT_EQ(decidir(autoridade, {"plug-in command", "plugin:a|x", "main", true}), std::nullopt);
}

}  // namespace
