/*
 * These tests check ler_notif_input, which reads a parsed JSON value into a NotifInput with title,
 * body, tarefaId and tipo, and must fail with the reader's exact error text. A parameterised test
 * runs every row of CASOS, and a last test checks which element of an array fills which field.
 */
#include "shell/notif_input.h"

#include <gtest/gtest.h>

#include <cctype>

namespace {

using platform::Json;

// One input shape: a name that also becomes the test's name, the JSON text, and the exact expected
// error.
struct Caso {
    const char* nome;
    const char* json;
    const char* erro;  // nullptr: read
};

// The reader's behaviour on every shape a page can send: objects read in key order,
// arrays read element by element, anything else refused.
const Caso CASOS[] = {
    {"object", R"({"title":"A","body":"B","tipo":"t"})", nullptr},
    {"object with null tarefaId and extras", R"({"title":"A","body":"B","tipo":"t","tarefaId":null,"x":{"y":1},"n":5})", nullptr},
    {"array of four", R"(["A","B",null,"T"])", nullptr},
    {"array with tarefaId text", R"(["A","B","id","T"])", nullptr},
    {"no tipo", R"({"title":"A","body":"B"})", "missing field `tipo`"},
    {"empty object", R"({})", "missing field `title`"},
    {"title in other case", R"({"Title":"A","body":"B","tipo":"t"})", "missing field `title`"},
    {"no body", R"({"title":"A","tipo":"t"})", "missing field `body`"},
    {"numbers: body comes first in key order", R"({"title":1,"body":2,"tipo":"t"})", "invalid type: integer `2`, expected a string"},
    {"tarefaId a number", R"({"title":"A","body":"B","tipo":"t","tarefaId":7})", "invalid type: integer `7`, expected a string"},
    {"tipo null", R"({"title":"A","body":"B","tipo":null})", "invalid type: null, expected a string"},
    {"title a float", R"({"title":1.5,"body":"B","tipo":"t"})", "invalid type: floating point `1.5`, expected a string"},
    {"title a boolean", R"({"title":true,"body":"B","tipo":"t"})", "invalid type: boolean `true`, expected a string"},
    {"body an array", R"({"title":"A","body":[],"tipo":"t"})", "invalid type: sequence, expected a string"},
    {"body an object", R"({"title":"A","body":{},"tipo":"t"})", "invalid type: map, expected a string"},
    {"array of three", R"(["A","B","T"])", "invalid length 3, expected struct NotifInput with 4 elements"},
    {"array of five", R"(["A","B",null,"T","X"])", "invalid length 5, expected fewer elements in array"},
    {"empty array", R"([])", "invalid length 0, expected struct NotifInput with 4 elements"},
    {"array fails on its first element's type", R"([5])", "invalid type: integer `5`, expected a string"},
    {"array with a number for tarefaId", R"(["A","B",3,"T"])", "invalid type: integer `3`, expected a string"},
    {"a string", R"("oi \"x\"")", "invalid type: string \"oi \\\"x\\\"\", expected struct NotifInput"},
    {"a number", R"(5)", "invalid type: integer `5`, expected struct NotifInput"},
    {"a negative number", R"(-5)", "invalid type: integer `-5`, expected struct NotifInput"},
    {"null", R"(null)", "invalid type: null, expected struct NotifInput"},
    {"false", R"(false)", "invalid type: boolean `false`, expected struct NotifInput"},
};

class NotifInputCaso : public testing::TestWithParam<Caso> {};

TEST_P(NotifInputCaso, ReadsOrFailsWithTheReadersText) {
    const Caso& caso = GetParam();
    // The text is parsed first, so the reader gets a Json value; invalid JSON text lies outside
    // these cases.
    auto lido = ler_notif_input(Json::parse(caso.json));
    // Object cases show that extra keys are ignored and tarefaId may be null or a string. A wrong
    // type is reported for the first bad field in key order, so body's 2 comes before title's 1.
    // For {} the missing field named is title.
    if (caso.erro == nullptr) {
        ASSERT_TRUE(lido.ok()) << lido.error().text;
        // Every accepted row uses "A" and "B", so title and body are checked once here.
        EXPECT_EQ(lido->title, "A");
        EXPECT_EQ(lido->body, "B");
    } else {
        ASSERT_FALSE(lido.ok());
        // Arrays need exactly four elements, but element types are checked first, so [5] fails on
        // its type rather than its length.
        EXPECT_EQ(lido.error().text, caso.erro);
    }
}

// gtest names allow only letters, digits and underscores, so each other character becomes '_'; for
// example, "no tipo" becomes no_tipo. The unsigned char cast keeps isalnum defined for bytes above
// 127.
INSTANTIATE_TEST_SUITE_P(Casos, NotifInputCaso, testing::ValuesIn(CASOS), [](const auto& info) {
    std::string nome;
    for (char c : std::string(info.param.nome)) {
        nome += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return nome;
});

// Empty strings are kept, not treated as missing, and the array's third and fourth elements become
// tarefaId and tipo.
TEST(NotifInput, KeepsEveryFieldAsSent) {
    auto lido = ler_notif_input(Json::parse(R"(["", "", "t-1", "info"])"));
    ASSERT_TRUE(lido.ok());
    EXPECT_EQ(lido->title, "");
    EXPECT_EQ(lido->body, "");
    EXPECT_EQ(lido->tarefaId, "t-1");
    EXPECT_EQ(lido->tipo, "info");
}

}  // namespace
