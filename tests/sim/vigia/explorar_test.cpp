#include <gtest/gtest.h>
#include <iostream>
#include "mundo_vigia.h"
using namespace std::chrono_literals;
TEST(Explorar, Viva) {
    vigia_sim::MundoVigia m;
    m.mundo.set_page_model(vigia_sim::paginas(true));
    m.iniciar();
    m.mundo.run_for(40s);
    for (auto& l : m.log.linhas()) std::cout << l << "\n";
    for (auto& n : m.navegacoes()) std::cout << "NAV " << n << "\n";
    for (auto s : m.sondagens()) std::cout << "PROBE " << s << "\n";
}
TEST(Explorar, Morta) {
    vigia_sim::MundoVigia m;
    m.mundo.set_page_model(vigia_sim::paginas(false));
    m.iniciar();
    m.mundo.run_for(100s);
    for (auto& l : m.log.linhas()) std::cout << l << "\n";
    for (auto& n : m.navegacoes()) std::cout << "NAV " << n << "\n";
    for (auto s : m.sondagens()) std::cout << "PROBE " << s << "\n";
}
