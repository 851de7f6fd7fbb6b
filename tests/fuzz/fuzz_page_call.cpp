// libFuzzer target for what a page sends through the bridge, on the simulated backend with
// the program wired as it starts: the one bounded reading of a call, the platform's
// dispatch (own commands, plug-in commands and their grants) and the program's command
// dispatcher with its argument readers. Every call must get exactly one reply, a refusal
// must be a text, and no call may end the program.
//
// Input: byte 0 picks the command (from COMMANDS, or 0xff: the text up to the first line
// feed names it), byte 1 the body's kind (bit 0: bytes) and the calling origin (bits
// 1-2); the rest is the body as the page sent it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "lib.h"
#include "platform/page_request.h"
#include "platform/sim/sim.h"
#include "shell/notif_input.h"

namespace {

using platform::Json;
using platform::PageCallBody;

constexpr std::string_view COMMANDS[] = {
    "velto_vivo",
    "mostrar_notificacao",
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:notification|notify",
    "plugin:notification|is_permission_granted",
    "plugin:opener|open_url",
    "plugin:opener|reveal_item_in_dir",
    "plugin:path|join",
    "plugin:path|resolve",
    "plugin:path|basename",
    "plugin:path|extname",
    "plugin:app|version",
    "plugin:window|is_visible",
    "plugin:window|title",
    "plugin:window|inner_size",
    "plugin:webview|webview_size",
    "plugin:autostart|is_enabled",
    "plugin:updater|check",
    "plugin:app",
    "Velto_vivo",
};
constexpr std::size_t COMMAND_COUNT = sizeof(COMMANDS) / sizeof(COMMANDS[0]);

constexpr const char* ORIGINS[] = {"https://velto.tarvo.example", "https://velto.tarvo.example",
                                   "http://shell.localhost", "https://outro.example"};

// A fresh program now and then: listeners a page registered, records of the simulated
// world and the like grow with every call.
constexpr int CALLS_PER_PROGRAM = 2000;

[[noreturn]] void fail(const char* what, std::string_view command, const std::string& detail) {
    std::fprintf(stderr, "%s\ncommand: %.*s\ndetail: %.300s\n", what, static_cast<int>(command.size()),
                 command.data(), detail.c_str());
    std::abort();
}

struct Program {
    platform::sim::World world;
    std::unique_ptr<platform::App> app;
    int calls = 0;

    Program() {
        world.set_watchdog(std::chrono::milliseconds(60000));
        world.set_arguments({"velto"});
        auto built = construir_aplicativo();
        if (!built) {
            fail("the program does not build", "", built.error().text);
        }
        app = std::make_unique<platform::App>(std::move(*built));
        world.start(*app);
    }
};

// The reading on its own, and the readers behind it: what it gives must write out and
// read back as the same value, and the NotifInput reader takes any value.
void check_reading(std::string_view command, const PageCallBody& body) {
    auto arguments = platform::read_page_call_arguments(command, body);
    if (!arguments) {
        return;
    }
    const auto* value = std::get_if<Json>(&*arguments);
    if (value == nullptr) {
        return;
    }
    auto again = platform::parse_json_value(platform::json_to_text(*value));
    if (!again || *again != *value) {
        fail("a value read from a page does not read back from its text", command, body.data);
    }
    (void)ler_notif_input(*value);
    if (value->is_object()) {
        for (const auto& member : value->items()) {
            (void)ler_notif_input(member.value());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::unique_ptr<Program> program;
    if (size < 2) {
        return 0;
    }
    std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    std::string command;
    if (data[0] == 0xff) {
        const auto end = rest.find('\n');
        command = std::string(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    } else {
        command = std::string(COMMANDS[data[0] % COMMAND_COUNT]);
    }
    const PageCallBody body{(data[1] & 1) != 0 ? PageCallBody::Kind::bytes : PageCallBody::Kind::json,
                            std::string(rest)};
    const char* origin = ORIGINS[(data[1] >> 1) & 3];

    check_reading(command, body);

    if (!program || program->calls >= CALLS_PER_PROGRAM) {
        program.reset();
        program = std::make_unique<Program>();
    }
    ++program->calls;
    auto reply = program->world.page_request("main", origin, command, body);
    if (!reply.ok && !reply.value.is_string()) {
        fail("a refusal that is no text", command, reply.value.dump());
    }
    if (!reply.ok && reply.value.get_ref<const std::string&>().starts_with("sim: no reply")) {
        fail("a call without a reply", command, body.data);
    }
    if (program->world.exit_code()) {
        fail("a page call ended the program", command, body.data);
    }
    return 0;
}
