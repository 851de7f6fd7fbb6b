// An allocation that fails while the context is built ends the process at once: the
// report "memory allocation of N bytes failed" and an abort, no unwinding. The program's
// operator new (falta_memoria.cpp) does this on the threads that ask for it; everywhere
// else a failed allocation throws std::bad_alloc as usual.
#pragma once

// While an object lives, a failed allocation on its thread aborts as described above.
class AbortaSemMemoria {
public:
    AbortaSemMemoria();
    ~AbortaSemMemoria();
    AbortaSemMemoria(const AbortaSemMemoria&) = delete;
    AbortaSemMemoria& operator=(const AbortaSemMemoria&) = delete;
};
