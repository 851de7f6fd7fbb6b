// The updater plug-in's service: an updater configured from the configuration's
// "updater" settings, and the steps of an update.
#pragma once

#include <optional>

#include "platform/app.h"
#include "platform/updater/updater.h"

namespace platform {

class UpdaterService {
public:
    explicit UpdaterService(AppCore& core) : core_(&core) {}
    [[nodiscard]] AppCore& core() const { return *core_; }

private:
    AppCore* core_;
};

struct Updater {
    UpdaterSettings settings;
};

// An updater from the settings; an error when the service is missing or the settings are
// missing or invalid.
Result<Updater> obtain_updater(const AppHandle& app);
// On Linux first an error, before any request, when this user cannot replace the
// program file (check_program_file_replaceable).
Result<std::optional<Update>> check_for_update(Updater& updater);
Result<std::vector<std::uint8_t>> download_update(Updater& updater, const Update& update,
                                                  const DownloadChunkCallback& on_chunk,
                                                  const DownloadDoneCallback& on_done);
Result<void> install_update(Updater& updater, const std::vector<std::uint8_t>& package);

}  // namespace platform
