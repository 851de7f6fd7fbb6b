/*
 * Entry point: hands control to run.
 */
#include "lib.h"

int main() {
    run();
    // Not reached, because run never returns.
    return 0;
}
