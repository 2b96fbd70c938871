#pragma once

// The services of other subsystems that the central store calls, declared
// with their names and signatures until their own issues build them. None of
// them shows sample data or reports a success it did not have: each records
// and writes nothing.

#include "base/Observed.h"
#include "UrlOpener.h"
#include "cloud/CloudServiceRecords.h"
#include "diskmap/DiskUsageIndex.h"
#include "monitor/MonitorSnapshot.h"
#include "monitor/StopRecords.h"
#include "roast/Roast.h"
#include "storage/StorageCancellation.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace caldrix {

// The whole-disk map's store (its own issue scans). It never scans yet, so
// there is no scan to cancel and no index to hold.
class WholeDiskStore {
public:
    explicit WholeDiskStore(bool preview = false) : m_preview(preview) {}
    bool isPreview() const { return m_preview; }

    Observed<bool> scanning{false};
    // The inventory of the current scan; the last holder to let go deletes it.
    std::shared_ptr<DiskUsageIndex> index;
    // The cancel flag of the last whole-disk scan; none before the first.
    std::shared_ptr<StorageCancellation> token;
    // Ends the running scan and invalidates pending folder queries.
    void cancel() { scanning = false; }

private:
    bool m_preview;
};

// Cloud backup (its own issue syncs); starting it does nothing until then.
class CloudStore {
public:
    // The build's base URL and the process's opener.
    CloudStore();
    // endpoint: the service's base URL, empty for none; opener: how pages
    // open, the process's opener when empty.
    CloudStore(std::string endpoint, UrlOpener opener);
    static CloudStore &shared();
    void start() {}

    Observed<std::optional<CloudCredentials>> credentials;
    Observed<std::vector<CloudDevice>> devices;

    // A new store for rendered images; it holds the preview account and
    // devices only when connected and arguments hold exactly "--render-cloud".
    static std::unique_ptr<CloudStore> preview(bool connected, const std::vector<std::string> &arguments);
    // The same over the process's arguments.
    static std::unique_ptr<CloudStore> preview(bool connected);

    // Opens the service's account page in the browser; nothing without a base URL.
    void openAccount() const;

private:
    std::string m_endpoint;
    UrlOpener m_opener;
};

// The software updater (its own issue checks and installs).
class AppUpdater {
public:
    static AppUpdater &shared();

    // Asked before relaunching into an update; true by default.
    std::function<bool()> installationIsSafe = [] { return true; };
    // The version a check found newer than this one; none until it checks.
    Observed<std::optional<std::string>> availableVersion;
    void start() {}
};

} // namespace caldrix
