/*
 * Wraps RecursosEmbutidos in a platform::AssetProvider that serves nothing. get finds no file,
 * iterate and csp_hashes return empty lists, and prepare does nothing, so the stored resources are
 * kept but never read.
 */
#include "contexto/recursos.h"

namespace {

class ProvedorRecursos final : public platform::AssetProvider {
public:
    explicit ProvedorRecursos(RecursosEmbutidos recursos) : recursos_(recursos) {}
    void prepare() override {}
    std::optional<std::span<const std::uint8_t>> get(std::string_view) const override { return std::nullopt; }
    std::vector<platform::AssetFile> iterate() const override { return {}; }
    std::vector<std::string> csp_hashes(std::string_view) const override { return {}; }

private:
    RecursosEmbutidos recursos_;
};

}  // namespace

std::unique_ptr<platform::AssetProvider> provedor_recursos(RecursosEmbutidos recursos) {
    return std::make_unique<ProvedorRecursos>(recursos);
}
