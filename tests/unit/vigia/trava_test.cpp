#include "vigia/trava.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace {

TEST(Trava, GivesTheValueAndStaysCleanAfterOrdinaryUse) {
    Trava<std::optional<int>> trava;
    {
        auto guarda = trava.travar();
        EXPECT_FALSE(guarda.envenenada());
        EXPECT_FALSE(guarda->has_value());
        *guarda = 7;
    }
    auto guarda = trava.travar();
    EXPECT_FALSE(guarda.envenenada());
    EXPECT_EQ(**guarda, 7);
}

TEST(Trava, AHolderUnwoundByAnExceptionPoisonsItForGood) {
    Trava<std::string> trava("antes");
    try {
        auto guarda = trava.travar();
        *guarda = "pela metade";
        throw std::runtime_error("falhou segurando a trava");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(trava.envenenada());
    {
        auto guarda = trava.travar();
        EXPECT_TRUE(guarda.envenenada());
        // The value is still reachable, as the failing holder left it.
        EXPECT_EQ(*guarda, "pela metade");
    }
    // Clean uses afterwards do not clear the mark.
    { auto guarda = trava.travar(); }
    EXPECT_TRUE(trava.envenenada());
}

TEST(Trava, AnExceptionCaughtWhileHoldingDoesNotPoison) {
    Trava<int> trava(1);
    {
        auto guarda = trava.travar();
        try {
            throw std::runtime_error("tratada ali mesmo");
        } catch (const std::runtime_error&) {
        }
        *guarda = 2;
    }
    EXPECT_FALSE(trava.envenenada());
}

// A destructor that takes the lock while an exception is already unwinding the stack:
// that failure began before the lock was taken, so releasing it is no poisoning.
struct UsaTravaAoSair {
    Trava<int>& trava;
    ~UsaTravaAoSair() {
        auto guarda = trava.travar();
        *guarda += 1;
    }
};

TEST(Trava, ALockTakenDuringUnwindingAndReleasedCleanlyIsNotPoisoned) {
    Trava<int> trava(0);
    try {
        UsaTravaAoSair sair{trava};
        throw std::runtime_error("já em voo");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(trava.envenenada());
    EXPECT_EQ(*trava.travar(), 1);
}

// During unwinding, a holder that is itself unwound by a second, newer exception does
// poison the lock.
struct FalhaSegurandoAoSair {
    Trava<int>& trava;
    ~FalhaSegurandoAoSair() {
        try {
            auto guarda = trava.travar();
            throw std::logic_error("segunda falha");
        } catch (const std::logic_error&) {
        }
    }
};

TEST(Trava, ANewerFailureDuringUnwindingPoisons) {
    Trava<int> trava(0);
    try {
        FalhaSegurandoAoSair sair{trava};
        throw std::runtime_error("primeira falha");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(trava.envenenada());
}

}  // namespace
