// The main window and the tray: when the window is shown and hidden, and what the tray
// and a second start of the program do.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/app.h"
#include "platform/tray.h"

void mostrar_janela(const platform::AppHandle& app);
void ao_evento_janela(const platform::WebviewWindow& janela, platform::WindowEvent& evento);
void ao_segunda_instancia(const platform::AppHandle& app, std::vector<std::string> argumentos, std::string pasta);
void ao_evento_menu(const platform::AppHandle& app, const platform::MenuEvent& evento);
void ao_clique_bandeja(const platform::TrayIcon& icone, const platform::TrayIconEvent& evento);
