// The platform's own records, filled once from the program's: the window options and
// the rest of the configuration, the package information, the permission manifests and
// the grant table. The platform reads only these.
#pragma once

#include "contexto/contexto_app.h"
#include "contexto/permissoes.h"
#include "platform/app_context.h"

platform::WindowOptions opcoes_da_janela(const ConfigJanela& janela);
platform::AppConfig configuracao_da_plataforma(const Configuracao& configuracao);
platform::PermissionManifests manifestos_da_plataforma(const ManifestosPermissao& manifestos);
platform::GrantTable tabela_da_plataforma(const TabelaPermissoes& tabela);
// The command authority over the program's manifests and grant table.
platform::CommandAuthority autoridade_de_comandos(const ManifestosPermissao& manifestos,
                                                  const TabelaPermissoes& tabela);
// The whole context, as build_application takes it.
platform::AppContext contexto_da_plataforma(ContextoApp contexto);
