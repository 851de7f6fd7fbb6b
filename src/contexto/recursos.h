// The asset provider around the embedded page files (none: every page comes from the
// remote address).
#pragma once

#include <memory>

#include "contexto/contexto_app.h"

std::unique_ptr<platform::AssetProvider> provedor_recursos(RecursosEmbutidos recursos);
