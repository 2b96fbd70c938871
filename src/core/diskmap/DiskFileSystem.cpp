/*
 * Answers the disk map's questions from the running Linux system: folder walks go to the probe's C
 * functions, the rest to lstat, statvfs, the mount table and the by-label folder. open() wraps the
 * probe's handle in a ProbeWalk, whose lifetime then decides when the walk is closed. The file
 * system object itself has no state, so live() can share one instance.
 */
#include "core/diskmap/DiskFileSystem.h"

#include "core/base/BoundedFile.h"
#include "core/base/SystemText.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

namespace caldrix {
namespace {

class ProbeWalk final : public DiskWalkSource {
public:
    // Takes over the handle and closes it on destruction; copying is deleted because two owners
    // would close it twice.
    explicit ProbeWalk(CXDiskWalk *walk) : m_walk(walk) {}
    ~ProbeWalk() override { cx_disk_close(m_walk); }
    ProbeWalk(const ProbeWalk &) = delete;
    ProbeWalk &operator=(const ProbeWalk &) = delete;

    int next(CXDiskEntry &entry) override { return cx_disk_next(m_walk, &entry); }
    void skip() override { cx_disk_skip(m_walk); }
    void interrupt() override { cx_disk_interrupt(m_walk); }

private:
    CXDiskWalk *m_walk; // Owned.
};

// The pointers borrow the strings' storage, so paths must stay alive and unchanged while the
// result is in use. An empty list still yields the closing null.
std::vector<const char *> nullTerminated(const std::vector<std::string> &paths) {
    std::vector<const char *> pointers;
    for (const std::string &path : paths)
        pointers.push_back(path.c_str());
    pointers.push_back(nullptr);
    return pointers;
}

class LiveFileSystem final : public DiskFileSystem {
public:
    std::optional<DiskItemStatus> status(const std::string &path) const override {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0)
            return std::nullopt;
        // A link to a folder counts as no directory, since lstat examines the link itself. The
        // device is put into the probe's own numbering so that it can be compared with walk
        // entries.
        return DiskItemStatus{S_ISDIR(status.st_mode), cx_disk_device(major(status.st_dev), minor(status.st_dev)),
                              std::uint64_t(status.st_ino)};
    }

    std::unique_ptr<DiskWalkSource> open(const std::string &root, const DiskWalkOptions &options) const override {
        std::vector<const char *> enter = nullTerminated(options.enter);
        std::vector<const char *> leaveOut = nullTerminated(options.leaveOut);
        CXDiskWalk *walk = cx_disk_open_parallel(root.c_str(), enter.data(), leaveOut.data(), options.threads);
        // Checked before wrapping, so a ProbeWalk made here never holds a null handle.
        if (walk == nullptr)
            return nullptr;
        return std::make_unique<ProbeWalk>(walk);
    }

    std::optional<std::string> mountTable() const override {
        auto text = boundedFile::read("/proc/self/mountinfo", 16 * 1024 * 1024);
        if (auto *content = std::get_if<std::string>(&text))
            return *content;
        return std::nullopt;
    }

    std::optional<DiskSpace> space(const std::string &path) const override {
        struct statvfs volume {};
        if (::statvfs(path.c_str(), &volume) != 0)
            return std::nullopt;
        return volumeSpace(volume);
    }

    std::optional<std::string> label(const std::string &source) const override {
        const std::string device = realPath(source);
        // Stopping here keeps an empty path from matching a label link that also resolves to
        // nothing.
        if (device.empty())
            return std::nullopt;
        const std::string folder = "/dev/disk/by-label";
        std::unique_ptr<DIR, int (*)(DIR *)> listing(::opendir(folder.c_str()), ::closedir);
        if (!listing)
            return std::nullopt;
        while (dirent *item = ::readdir(listing.get())) {
            std::string name = item->d_name;
            // The entries are links to device nodes, so both sides are compared fully resolved: if
            // "Data" leads to /dev/sda1 and source does too, "Data" is returned. With several
            // labels for one device, the first one listed wins.
            if (name != "." && name != ".." && realPath(folder + "/" + name) == device)
                return name;
        }
        return std::nullopt;
    }
};

} // namespace

// For 1000 blocks of 4096 bytes with 300 free and 250 available, used is 700, total is 950 blocks
// or 3891200 bytes, and available is 1024000 bytes. The 50 reserved blocks appear in neither.
DiskSpace volumeSpace(const struct statvfs &volume) {
    const std::uint64_t blocks = volume.f_blocks;
    // The cap keeps the unsigned subtraction from wrapping to a huge number if a file system
    // reports more free blocks than it has.
    const std::uint64_t used = blocks - std::min<std::uint64_t>(volume.f_bfree, blocks);
    // statvfs counts its blocks in units of f_frsize, not f_bsize, which may differ.
    const std::uint64_t size = volume.f_frsize;
    return DiskSpace{(used + volume.f_bavail) * size, std::uint64_t(volume.f_bavail) * size};
}

const DiskFileSystem &DiskFileSystem::live() {
    // Built on the first call; the language makes that initialization happen once even when
    // threads race for it.
    static const LiveFileSystem fileSystem;
    return fileSystem;
}

} // namespace caldrix
