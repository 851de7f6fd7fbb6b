/*
 * Replaces the global operator new and operator delete forms so that allocation goes through
 * platform::allocate_memory and freeing through platform::free_memory. A failed allocation is
 * retried as long as a new-handler is installed. After that it either aborts with a report built
 * without allocating, on a thread holding at least one live AbortaSemMemoria, or throws
 * std::bad_alloc. The nothrow forms turn that throw into a null result. The thread-local count is
 * the only shared state: each AbortaSemMemoria raises it for its lifetime, so guards nest and
 * other threads keep the throwing behaviour.
 */
#include "contexto/falta_memoria.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "platform/memory.h"
#include "platform/raw_output.h"

namespace {

// Number of live AbortaSemMemoria objects on this thread. It is a count rather than a flag, so an
// inner guard ending does not unmark the thread while an outer one still lives.
thread_local int marcas_abortar = 0;

// Writes the report without allocating, then aborts.
[[noreturn]] void abortar_sem_memoria(std::size_t bytes) {
    // The report is built in a stack buffer because the heap has just failed. 80 bytes cover the
    // 21-byte prefix, at most 20 digits of a 64-bit size and the 14-byte suffix, so 55 in all.
    char texto[80] = "memory allocation of ";
    char* fim = texto + std::strlen(texto);
    // to_chars writes bare decimal digits with no terminator and returns one past the last digit.
    // For 4096 the text so far is "memory allocation of 4096".
    fim = std::to_chars(fim, texto + sizeof texto, bytes).ptr;
    static constexpr char resto[] = " bytes failed\n";
    // The suffix is copied without its NUL, because the length passed on is taken from fim, not
    // from a terminator.
    std::memcpy(fim, resto, sizeof resto - 1);
    fim += sizeof resto - 1;
    // A missing standard error drops the report; the abort is the same.
    platform::write_to_standard_error(std::string_view(texto, static_cast<std::size_t>(fim - texto)));
    // abort runs no destructors and no atexit handlers, so nothing further allocates.
    std::abort();
}

// An alinhamento of 0 is what the forms without std::align_val_t pass.
void* alocar(std::size_t bytes, std::size_t alinhamento) {
    for (;;) {
        void* p = platform::allocate_memory(bytes, alinhamento);
        if (p != nullptr) {
            return p;
        }
        // A handler may free memory, install another handler or throw. Each time it returns, the
        // allocation is tried again, so a handler that never frees anything loops here.
        if (std::new_handler tratador = std::get_new_handler(); tratador != nullptr) {
            tratador();
            continue;
        }
        // A marked thread still gives an installed handler its chance first. The abort comes only
        // once no handler is left.
        if (marcas_abortar > 0) {
            abortar_sem_memoria(bytes);
        }
        // Threads without a live AbortaSemMemoria get the ordinary throwing behaviour.
        throw std::bad_alloc();
    }
}

// The nothrow forms: nothing instead of std::bad_alloc (a marked thread still aborts).
void* alocar_ou_nada(std::size_t bytes, std::size_t alinhamento) noexcept {
    // Only std::bad_alloc becomes null. The abort of a marked thread happens inside alocar and is
    // not caught.
    try {
        return alocar(bytes, alinhamento);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

// Marks the calling thread. The guard must be destroyed on the same thread, since the count is
// thread-local.
AbortaSemMemoria::AbortaSemMemoria() {
    ++marcas_abortar;
}

AbortaSemMemoria::~AbortaSemMemoria() {
    --marcas_abortar;
}

// The program's replacements of every replaceable global allocation function, so that
// each form allocates and frees the same way (sanitizers bring forms of their own).
void* operator new(std::size_t bytes) {
    return alocar(bytes, 0);
}
void* operator new[](std::size_t bytes) {
    return alocar(bytes, 0);
}
void* operator new(std::size_t bytes, std::align_val_t alinhamento) {
    return alocar(bytes, static_cast<std::size_t>(alinhamento));
}
void* operator new[](std::size_t bytes, std::align_val_t alinhamento) {
    return alocar(bytes, static_cast<std::size_t>(alinhamento));
}
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
    return alocar_ou_nada(bytes, 0);
}
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
    return alocar_ou_nada(bytes, 0);
}
void* operator new(std::size_t bytes, std::align_val_t alinhamento, const std::nothrow_t&) noexcept {
    return alocar_ou_nada(bytes, static_cast<std::size_t>(alinhamento));
}
void* operator new[](std::size_t bytes, std::align_val_t alinhamento, const std::nothrow_t&) noexcept {
    return alocar_ou_nada(bytes, static_cast<std::size_t>(alinhamento));
}

// Every delete form ignores its size and alignment arguments and passes only the pointer to
// free_memory.
void operator delete(void* p) noexcept {
    platform::free_memory(p);
}
void operator delete[](void* p) noexcept {
    platform::free_memory(p);
}
void operator delete(void* p, std::size_t) noexcept {
    platform::free_memory(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    platform::free_memory(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    platform::free_memory(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    platform::free_memory(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    platform::free_memory(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    platform::free_memory(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    platform::free_memory(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    platform::free_memory(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    platform::free_memory(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    platform::free_memory(p);
}
