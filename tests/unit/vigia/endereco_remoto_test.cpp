#include "vigia/endereco_remoto.h"

#include <gtest/gtest.h>

#include <string>

#include "contexto/ajustes_build.h"
#include "platform/url/url.h"

namespace {

platform::Url url(std::string_view texto) {
    auto lido = platform::parse_url(texto);
    EXPECT_TRUE(lido.ok()) << texto;
    return lido.ok() ? lido.value() : platform::Url{};
}

TEST(MesmaOrigem, ComparesSchemeHostAndEffectivePortOnly) {
    struct Caso {
        const char* remoto;
        const char* endereco;
        bool mesma;
    };
    const Caso casos[] = {
        {"https://velto.tarvo.example/", "https://velto.tarvo.example/", true},
        // The default port written out.
        {"https://velto.tarvo.example/", "https://velto.tarvo.example:443/painel", true},
        // The parser lowers scheme and host.
        {"https://velto.tarvo.example/", "HTTPS://Velto.TARVO.example/", true},
        // Credentials, path, query and fragment play no part.
        {"https://velto.tarvo.example/", "https://ana:segredo@velto.tarvo.example/outra/pagina?x=1#topo",
         true},
        {"https://velto.tarvo.example/", "http://velto.tarvo.example/", false},
        {"https://velto.tarvo.example/", "https://velto.tarvo.example:8443/", false},
        {"https://velto.tarvo.example/", "https://app.velto.tarvo.example/", false},
        {"https://velto.tarvo.example/", "https://tarvo.example/", false},
        {"https://velto.tarvo.example/", "wss://velto.tarvo.example/", false},
        // A remote address with an explicit port.
        {"http://127.0.0.1:47231/", "http://127.0.0.1:47231/x", true},
        {"http://127.0.0.1:47231/", "http://127.0.0.1/", false},
        {"http://127.0.0.1:47231/", "http://localhost:47231/", false},
        {"http://127.0.0.1:80/", "http://127.0.0.1/", true},
        // Hosts as the parser serialises them.
        {"https://[::1]/", "https://[0:0::1]:443/", true},
        {"http://127.0.0.1/", "http://2130706433/", true},
        // Schemes without a default port: an explicit port only matches itself.
        {"foo://host:1/", "foo://host/", false},
        {"foo://host/", "foo://host/", true},
        // No host on either side counts as equal; one side only does not.
        {"mailto:a@velto.tarvo.example", "mailto:b@outro.example", true},
        {"foo:/x", "foo://host/x", false},
        // The empty host is a host.
        {"file:///a", "file:///b", true},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(mesma_origem_que(url(caso.remoto), url(caso.endereco)), caso.mesma)
            << caso.remoto << " vs " << caso.endereco;
    }
}

TEST(EnderecoPadrao, NamesTheRemoteHostAndParses) {
    EXPECT_EQ(ENDERECO_PADRAO, "https://" + std::string(ajustes::HOST_REMOTO) + "/");
    EXPECT_EQ(ENDERECO_PADRAO.size(), 28u);
    const platform::Url padrao = ler_endereco_padrao(ENDERECO_PADRAO);
    EXPECT_EQ(platform::url_host_text(padrao), std::string(ajustes::HOST_REMOTO));
    EXPECT_EQ(platform::serialize_url(padrao), ENDERECO_PADRAO);
}

TEST(EnderecoPadraoDeathTest, ABuiltInAddressThatDoesNotParseStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ler_endereco_padrao("velto.tarvo.example/"), ::testing::ExitedWithCode(101),
                "^endereço do Velto: .+");
}

}  // namespace
