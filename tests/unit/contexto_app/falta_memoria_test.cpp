#include "contexto/falta_memoria.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <vector>

// The sanitizers' allocators hand back nothing for an impossible request, as the system's
// does, instead of stopping the process themselves.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}
extern "C" const char* __tsan_default_options() {
    return "allocator_may_return_null=1";
}

namespace {

// More than any address space holds: malloc fails at once.
volatile std::size_t impossivel = std::size_t(1) << 62;

struct Forma {
    const char* nome;
    std::function<void()> alocar;
};

// Where each allocation goes, so that the compiler keeps it.
void* volatile guardado = nullptr;

const Forma formas[] = {
    {"new", [] { guardado = ::operator new(impossivel); }},
    {"new[]", [] { guardado = ::operator new[](impossivel); }},
    {"aligned new", [] { guardado = ::operator new (impossivel, std::align_val_t{64}); }},
    {"nothrow new", [] { guardado = ::operator new(impossivel, std::nothrow); }},
    {"std::vector", [] { guardado = std::vector<char>(impossivel).data(); }},
};

void em_outra_thread(const std::function<void()>& corpo) {
    std::thread thread(corpo);
    thread.join();
}

TEST(FaltaDeMemoriaDeathTest, OnAMarkedThreadAFailedAllocationReportsItsSizeAndAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The last line (a sanitizer may warn before it).
    const std::string relato = "memory allocation of " + std::to_string(impossivel) + " bytes failed\n$";
    for (const Forma& forma : formas) {
        SCOPED_TRACE(forma.nome);
        EXPECT_EXIT(em_outra_thread([&] {
                        const AbortaSemMemoria marca;
                        forma.alocar();
                    }),
                    testing::KilledBySignal(SIGABRT), relato);
    }
}

// Whether allocating the impossible on a thread of its own throws std::bad_alloc.
bool lanca_bad_alloc(const std::function<void()>& antes = [] {}) {
    bool lancou = false;
    em_outra_thread([&] {
        antes();
        try {
            guardado = ::operator new(impossivel);
        } catch (const std::bad_alloc&) {
            lancou = true;
        }
    });
    return lancou;
}

TEST(FaltaDeMemoria, ElsewhereAFailedAllocationThrowsAsUsual) {
    EXPECT_TRUE(lanca_bad_alloc());
    guardado = ::operator new(impossivel, std::nothrow);
    EXPECT_EQ(guardado, nullptr);
    // The mark holds only while it lives, and only on its own thread.
    EXPECT_TRUE(lanca_bad_alloc([] { const AbortaSemMemoria marca; }));
    const AbortaSemMemoria marca_desta_thread;
    EXPECT_TRUE(lanca_bad_alloc());
}

TEST(FaltaDeMemoria, AllocationsThatSucceedAreUsable) {
    const AbortaSemMemoria marca;
    auto* alinhado = new (std::align_val_t{256}) unsigned char[1000];
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(alinhado) % 256, 0u);
    alinhado[999] = 1;
    ::operator delete[](alinhado, std::align_val_t{256});
    std::string texto(100000, 'v');
    EXPECT_EQ(texto.back(), 'v');
}

}  // namespace
