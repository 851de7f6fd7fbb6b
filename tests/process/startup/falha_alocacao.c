/* Preloaded into the program by test_startup.py: the Nth allocation (VELTO_FALHAR_ALOCACAO)
 * made on the thread named "contexto" gets nothing, and its size is written to standard
 * error as "falha_alocacao: <bytes>". Every other allocation goes to the C library. */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <unistd.h>

extern void* __libc_malloc(size_t size);

static __thread unsigned long contagem;

void* malloc(size_t size) {
    char nome[16] = {0};
    const char* alvo = getenv("VELTO_FALHAR_ALOCACAO");
    if (alvo != NULL && prctl(PR_GET_NAME, nome) == 0 && strcmp(nome, "contexto") == 0 &&
        ++contagem == strtoul(alvo, NULL, 10)) {
        char texto[64];
        int n = snprintf(texto, sizeof texto, "falha_alocacao: %zu\n", size);
        if (n > 0) {
            (void)!write(STDERR_FILENO, texto, (size_t)n);
        }
        return NULL;
    }
    return __libc_malloc(size);
}
