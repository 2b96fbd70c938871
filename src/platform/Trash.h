#pragma once

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

namespace caldrix {

// The freedesktop Trash: the home trash when the item lies on its device,
// else the trash at the top folder of the item's mount. Items are renamed,
// never copied and deleted.
class Trash {
public:
    // What the move asks of the system; tests replace parts.
    struct Seams {
        std::optional<std::string> dataHome; // $XDG_DATA_HOME, else ~/.local/share
        std::string mountInfo = "/proc/self/mountinfo";
        // renameat2 with RENAME_NOREPLACE: 0, or an errno value.
        std::function<int(int fromFolder, const char *from, int toFolder, const char *to)> rename;
    };

    Trash();
    explicit Trash(Seams seams);

    // Moves entry name of the open folder parent, whose absolute path is path,
    // into the Trash and gives its path there. Throws PlatformError, leaving
    // the item in place and no info file behind.
    std::string move(int parent, const std::string &name, const std::string &path) const;

    // Undoes a move whose item turned out not to be the one meant: renames
    // trashed (a path move gave) back to name in parent, never over an entry
    // there, and removes its info file. False when the name is taken or the
    // rename fails: the item stays in the Trash with its info file.
    bool putBack(const std::string &trashed, int parent, const std::string &name) const;

private:
    struct Place;
    Place placeFor(dev_t device, const std::string &path) const;

    Seams m_seams;
};

} // namespace caldrix
