// The system's allocator, for a program that replaces the global allocation functions:
// every form allocates and frees through these two, so that each block goes back the
// way it came (Windows frees aligned blocks with a function of their own).
#pragma once

#include <cstddef>

namespace platform {

// At least `bytes` bytes (one for none) aligned to `alignment` (0: the default of new);
// nothing when the system has no memory for it.
void* allocate_memory(std::size_t bytes, std::size_t alignment) noexcept;
// A block of allocate_memory, or nothing.
void free_memory(void* block) noexcept;

}  // namespace platform
