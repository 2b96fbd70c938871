/*
 * Decides from the text of a mount table which file systems a walk of one folder enters and which
 * mount points it skips. parseMountTable() turns lines into records, and diskLayout() drops
 * covered mounts, finds the mount holding the folder, chooses further local disks below it and
 * then removes those that lie behind a mount not entered. pathWithin() supplies the path
 * comparison used throughout. The code works on the given text and records alone and keeps no
 * state between calls.
 */
#include "core/diskmap/DiskLayout.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <tuple>

namespace caldrix {
namespace {

// Empty pieces are kept, so field positions stay fixed: "a::b" gives "a", "" and "b", and an empty
// text gives one empty piece. The views point into text, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos)
            end = text.size();
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

bool isOctal(char c) {
    return c >= '0' && c <= '7';
}

// The kernel writes space, tab, newline and backslash as "\ooo".
std::string unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); i++) {
        // Three octal digits must follow, or the backslash is copied as it stands. "\040" gives
        // 0*64 + 4*8 + 0 = 32, a space.
        if (text[i] == '\\' && i + 3 < text.size() && isOctal(text[i + 1]) && isOctal(text[i + 2]) &&
            isOctal(text[i + 3])) {
            out += char((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Succeeds only when the whole text is a number that fits T; "12x", an empty text and an overflow
// all fail.
template <typename T> bool number(std::string_view text, T &value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

std::optional<MountRecord> parseLine(std::string_view line, std::size_t order) {
    std::vector<std::string_view> fields = split(line, ' ');
    // Optional fields of varying number stand before the "-", so type and source are found
    // relative to it. In "36 35 98:0 / /data rw shared:1 - ext4 /dev/sda1 rw" it is field 7, and
    // dash[1] and dash[2] are "ext4" and "/dev/sda1". The min keeps the search start inside a
    // short line.
    auto dash = std::find(fields.begin() + std::min<std::size_t>(fields.size(), 6), fields.end(), "-");
    if (fields.size() < 10 || dash == fields.end() || fields.end() - dash < 3)
        return std::nullopt;
    MountRecord record;
    std::vector<std::string_view> device = split(fields[2], ':');
    if (device.size() != 2 || !number(fields[0], record.id) || !number(fields[1], record.parent) ||
        !number(device[0], record.major) || !number(device[1], record.minor))
        return std::nullopt;
    record.root = unescaped(fields[3]);
    record.mountPoint = unescaped(fields[4]);
    record.type = std::string(dash[1]);
    record.source = unescaped(dash[2]);
    record.order = order;
    if (record.mountPoint.empty() || record.mountPoint[0] != '/')
        return std::nullopt;
    return record;
}

// Counts non-empty components, so "/" is 0 and both "/home/user" and "/home/user/" are 2.
std::size_t depth(std::string_view path) {
    std::size_t count = 0;
    for (std::string_view piece : split(path, '/'))
        count += !piece.empty();
    return count;
}

bool sameDevice(const MountRecord &a, const MountRecord &b) {
    return a.major == b.major && a.minor == b.minor;
}

// A source outside /dev/, as tmpfs or a network share has, does not count, nor do read-only image
// formats or anything under the three folders named here. Whole components are compared, so
// "/mntdata" is not taken for "/mnt".
bool localDisk(const MountRecord &mount) {
    static const std::set<std::string> imageTypes = {"squashfs", "iso9660", "udf", "erofs"};
    return mount.source.starts_with("/dev/") && !imageTypes.contains(mount.type) &&
           !pathWithin(mount.mountPoint, "/media") && !pathWithin(mount.mountPoint, "/mnt") &&
           !pathWithin(mount.mountPoint, "/run");
}

// A mount hidden by another one mounted on top of it at the same place.
std::vector<MountRecord> visibleMounts(const std::vector<MountRecord> &mounts) {
    std::vector<MountRecord> visible;
    for (const MountRecord &mount : mounts) {
        bool covered = std::any_of(mounts.begin(), mounts.end(), [&](const MountRecord &other) {
            // The id test keeps a mount that names itself as its parent from covering itself.
            return other.mountPoint == mount.mountPoint && other.parent == mount.id && other.id != mount.id;
        });
        if (!covered)
            visible.push_back(mount);
    }
    return visible;
}

// The mount whose mount point holds path most closely (strictly, when
// strict), among mounts.
const MountRecord *enclosing(const std::vector<MountRecord> &mounts, const std::string &path, bool strict) {
    const MountRecord *best = nullptr;
    for (const MountRecord &mount : mounts) {
        if (!pathWithin(path, mount.mountPoint) || (strict && mount.mountPoint == path))
            continue;
        // On equal depth the earlier mount stays. The result points into mounts, or is null when
        // none holds path.
        if (best == nullptr || depth(mount.mountPoint) > depth(best->mountPoint))
            best = &mount;
    }
    return best;
}

} // namespace

bool pathWithin(std::string_view path, std::string_view folder) {
    while (folder.size() > 1 && folder.back() == '/')
        folder.remove_suffix(1);
    if (folder == "/")
        return path.starts_with("/");
    // The character after the prefix must be a slash: "/data/a" lies within "/data", "/database"
    // does not.
    return path == folder || (path.starts_with(folder) && path.size() > folder.size() && path[folder.size()] == '/');
}

std::vector<MountRecord> parseMountTable(std::string_view text) {
    std::vector<MountRecord> mounts;
    std::size_t order = 0;
    for (std::string_view line : split(text, '\n'))
        if (auto record = parseLine(line, order++))
            mounts.push_back(std::move(*record));
    return mounts;
}

DiskLayout diskLayout(const std::vector<MountRecord> &mounts, const std::string &folder) {
    DiskLayout layout;
    const std::vector<MountRecord> visible = visibleMounts(mounts);
    if (const MountRecord *home = enclosing(visible, folder, false))
        layout.home = *home;

    std::vector<MountRecord> below;
    for (const MountRecord &mount : visible)
        if (pathWithin(mount.mountPoint, folder) && !(layout.home && mount.id == layout.home->id))
            below.push_back(mount);
    // Fixed order, so a table listed otherwise chooses the same mounts.
    std::stable_sort(below.begin(), below.end(), [](const MountRecord &a, const MountRecord &b) {
        // Mounts showing more of their file system come first: one with root "/" is chosen before
        // one with root "/sub", which the test below then recognises as already seen.
        auto key = [](const MountRecord &m) { return std::tuple(depth(m.root), depth(m.mountPoint), m.order); };
        return key(a) < key(b);
    });

    std::vector<MountRecord> chosen;
    if (layout.home)
        chosen.push_back(*layout.home);
    for (const MountRecord &mount : below) {
        bool seen = std::any_of(chosen.begin(), chosen.end(), [&](const MountRecord &entered) {
            // The same device is entered again only for a part not yet covered. With root "/" of
            // 8:1 entered, a bind mount of its "/srv" is passed over, as its files would be
            // counted twice.
            return sameDevice(entered, mount) && pathWithin(mount.root, entered.root);
        });
        if (localDisk(mount) && !seen)
            chosen.push_back(mount);
    }
    // A disk below a mount point that is not entered is never reached.
    std::set<std::int64_t> reached;
    if (layout.home)
        reached.insert(layout.home->id);
    std::vector<MountRecord> byDepth(chosen.begin() + (layout.home ? 1 : 0), chosen.end());
    // Outer mounts are settled first, because each one's result depends on whether its parent was
    // reached.
    std::stable_sort(byDepth.begin(), byDepth.end(), [](const MountRecord &a, const MountRecord &b) {
        return depth(a.mountPoint) < depth(b.mountPoint);
    });
    for (const MountRecord &mount : byDepth) {
        // The parent is looked up among the visible mounts, not just the chosen ones. With a tmpfs
        // at "/a" and a disk at "/a/b", the parent is the tmpfs, which was not reached, so the
        // disk is left out as well.
        const MountRecord *parent = enclosing(visible, mount.mountPoint, true);
        if (parent == nullptr || reached.contains(parent->id))
            reached.insert(mount.id);
    }
    for (const MountRecord &mount : chosen)
        if (!(layout.home && mount.id == layout.home->id) && reached.contains(mount.id)) {
            layout.entered.push_back(mount);
            layout.enter.push_back(mount.mountPoint);
        }
    // Compared by mount point, so a place shared by several records is listed once, and not at all
    // if it is entered.
    for (const MountRecord &mount : below)
        if (std::find(layout.enter.begin(), layout.enter.end(), mount.mountPoint) == layout.enter.end() &&
            std::find(layout.leaveOut.begin(), layout.leaveOut.end(), mount.mountPoint) == layout.leaveOut.end())
            layout.leaveOut.push_back(mount.mountPoint);
    std::sort(layout.leaveOut.begin(), layout.leaveOut.end());
    return layout;
}

std::string decodedLabel(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); i++) {
        unsigned value = 0;
        // Both hex digits must parse, or the text is copied unchanged: "My\x20Disk" becomes "My
        // Disk".
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
            std::from_chars(name.data() + i + 2, name.data() + i + 4, value, 16).ptr == name.data() + i + 4) {
            out += char(value);
            i += 3;
        } else {
            out += name[i];
        }
    }
    return out;
}

} // namespace caldrix
