#pragma once

#include <functional>
#include <QString>
#include <string>
#include <vector>

namespace caldrix {

class CloudStore;
class SecretStore;
class UserDefaults;

namespace CloudPreviewRenderer {

// What a run needs from the system; each empty member takes the real one.
struct Services {
    // The run's command line, which decides whether the connected preview
    // store holds the preview account: the application's arguments.
    std::vector<std::string> arguments;
    // Handed to every preview store; none of them reads it in a render.
    SecretStore *secrets = nullptr;
    // Where the banners would find their snooze: UserDefaults::standard().
    UserDefaults *defaults = nullptr;
    // Sees each preview store once it is made, before anything draws it.
    std::function<void(const CloudStore &, bool connected)> made;
};

// --render-cloud: the feedback form, the account settings over the connected
// preview store and the backup banner signed out and signed in, light then
// dark, into folder (made as renderOutputFolder makes it):
// feedback-, account-, banner-signin- and banner-backup- with "light" or
// "dark". No network, no secret store, no setting read or written; the
// appearance choice in force before is back afterwards. Every file is
// attempted; one not written gets its line on standard error, and nothing is
// printed on standard output. 1 when a file was not written, else 0. Main
// thread, on the headless application.
int render(const QString &folder, Services services = {});

} // namespace CloudPreviewRenderer

} // namespace caldrix
