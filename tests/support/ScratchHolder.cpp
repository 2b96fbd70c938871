// Makes one of the program's temporary folders through the program's own code
// and keeps it in use until a test kills it: "disk-map" walks the whole disk
// into an inventory, "settings" holds the folder of a settings conversion,
// "update ROOT" downloads into a staging folder beside the install at ROOT as
// the updater does. Prints "working" once the folder is in use.
#include "app/storage/WholeDiskStore.h"
#include "app/updates/UpdateInstall.h"
#include "core/base/FileDescriptor.h"
#include "platform/SettingsText.h"

#include <fcntl.h>
#include <iostream>
#include <QCoreApplication>
#include <string>
#include <unistd.h>

namespace {

using namespace caldrix;

void working() {
    std::cout << "working" << std::endl;
}

[[noreturn]] void holdUntilKilled() {
    for (;;)
        pause();
}

int walkWholeDisk(QCoreApplication &application) {
    WholeDiskStore disk;
    // Once the walk has recorded something, as a person's scan would have.
    Subscription progress = disk.itemsChecked.observe([&disk, told = false]() mutable {
        if (!told && disk.itemsChecked.get() > 0) {
            told = true;
            working();
        }
    });
    disk.open(std::nullopt, false);
    if (!disk.index)
        return 1;
    return application.exec();
}

int holdSettingsFolder() {
    SettingsText text;
    if (text.encode({{"General/key", 1}}).empty())
        return 1;
    working();
    holdUntilKilled();
}

// The engine's first steps of an install: the staging folder and its
// archive, here written part way.
int download(const std::string &root) {
    std::unique_ptr<ScratchFolder> staging = UpdateInstall::makeStaging(root);
    if (!staging)
        return 1;
    std::string archive = staging->path() + "/update.zip";
    FileDescriptor file(open(archive.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    std::string part(1 << 20, 'z');
    if (file.get() < 0 || write(file.get(), part.data(), part.size()) != static_cast<ssize_t>(part.size()))
        return 1;
    working();
    holdUntilKilled();
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "disk-map" && argc == 2)
        return walkWholeDisk(application);
    if (mode == "settings" && argc == 2)
        return holdSettingsFolder();
    if (mode == "update" && argc == 3)
        return download(argv[2]);
    std::cerr << "usage: scratch_holder disk-map | settings | update ROOT\n";
    return 2;
}
