#include "platform/UrlOpener.h"

#include "core/base/Spawn.h"

namespace caldrix {

namespace {

UrlOpener &current() {
    static UrlOpener opener = openWithDesktop;
    return opener;
}

} // namespace

bool openWithDesktop(const std::string &url) {
    if (url.empty() || url.front() == '-')
        return false;
    SpawnOptions options;
    options.arguments = {"xdg-open", url};
    options.environment = processEnvironment();
    options.input = SpawnStream::nullDevice();
    options.detached = true;
    return spawn(options).error == 0;
}

const UrlOpener &urlOpener() { return current(); }

void setUrlOpener(UrlOpener opener) { current() = opener ? std::move(opener) : UrlOpener(openWithDesktop); }

} // namespace caldrix
