/*
 * The updater plug-in's initialise step registers an UpdaterService, holding the AppCore, as
 * shared state keyed by its type. obtain_updater finds that service through an AppHandle, reads
 * the configuration's "updater" plug-in settings and parses them against the package version into
 * an Updater. Its three update steps only forward the Updater's settings to the settings-based
 * functions of the same names. obtain_updater gives an error until the plug-in's initialise step
 * has put the service in place.
 */
#include "platform/updater_service.h"

#include "platform/app_core.h"
#include "platform/services.h"

namespace platform {

Plugin prepare_updater_plugin() {
    Plugin plugin;
    plugin.name = "updater";
    plugin.initialise = [](AppCore& core) -> Result<void> {
        core.add_shared_state(typeid(UpdaterService), std::make_shared<UpdaterService>(core));
        return success();
    };
    return plugin;
}

Result<Updater> obtain_updater(const AppHandle& app) {
    auto service = look_up_shared_state<UpdaterService>(app);
    if (!service) {
        return Error{"the updater service is missing"};
    }
    const AppContext& context = service->core().context();
    auto entry = context.config.plugin_settings.find("updater");
    if (entry == context.config.plugin_settings.end()) {
        return Error{"the updater has no settings"};
    }
    auto settings = updater_settings_from_json(entry->second, context.package.version);
    if (!settings) {
        return settings.error();
    }
    return Updater{std::move(*settings)};
}

Result<std::optional<Update>> check_for_update(Updater& updater) {
#ifndef _WIN32
    // An update that this user could not install is not even asked for.
    if (auto replaceable = check_program_file_replaceable(updater.settings); !replaceable) {
        return replaceable.error();
    }
#endif
    // Off Linux this goes straight to the settings-based check, with no replaceability check
    // first.
    return check_for_update(updater.settings);
}

Result<std::vector<std::uint8_t>> download_update(Updater& updater, const Update& update,
                                                  const DownloadChunkCallback& on_chunk,
                                                  const DownloadDoneCallback& on_done) {
    return download_update(updater.settings, update, on_chunk, on_done);
}

Result<void> install_update(Updater& updater, const std::vector<std::uint8_t>& package) {
    return install_update(updater.settings, package);
}

}  // namespace platform
