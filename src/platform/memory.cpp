#include "platform/memory.h"

#include <cstdlib>

#ifdef _WIN32
#include <malloc.h>
#endif

namespace platform {

#ifdef _WIN32

// Every block is an aligned one, so that one free serves them all.
void* allocate_memory(std::size_t bytes, std::size_t alignment) noexcept {
    const std::size_t least = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
    return _aligned_malloc(bytes == 0 ? 1 : bytes, alignment > least ? alignment : least);
}

void free_memory(void* block) noexcept {
    _aligned_free(block);
}

#else

void* allocate_memory(std::size_t bytes, std::size_t alignment) noexcept {
    if (alignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
        return std::malloc(bytes == 0 ? 1 : bytes);
    }
    // aligned_alloc wants a multiple of the alignment.
    const std::size_t rounded = (bytes + alignment - 1) / alignment * alignment;
    if (rounded < bytes) {
        return nullptr;
    }
    return std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded);
}

void free_memory(void* block) noexcept {
    std::free(block);
}

#endif

}  // namespace platform
