/*
 * Checks the wait in seconds that espera_do_ciclo gives for each retry cycle: it starts at 10 and
 * doubles per cycle up to a cap of 120. Cycles of 31 and above, up to the largest value, must stay
 * capped.
 */
#include "vigia/verificacao.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

TEST(EsperaDoCiclo, DoublesFromTenAndIsCappedAtTwoMinutes) {
    struct Caso {
        std::uint32_t ciclo;
        std::uint64_t segundos;
    };
    const Caso casos[] = {
        {0, 10},
        {1, 20},
        {2, 40},
        {3, 80},
        // 10 << 4 is 160: capped.
        {4, 120},
        {5, 120},
        {31, 120},
        {32, 120},
        {64, 120},
        {std::numeric_limits<std::uint32_t>::max(), 120},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(espera_do_ciclo(caso.ciclo), caso.segundos) << "ciclo " << caso.ciclo;
    }
}

}  // namespace
