#include "FakeDiskFileSystem.h"

namespace {

class FakeWalk final : public caldrix::DiskWalkSource {
public:
    FakeWalk(const std::vector<FakeEntry> &entries, bool error) : m_entries(entries), m_error(error) {}

    int next(CXDiskEntry &entry) override {
        if (m_next >= m_entries.size())
            return m_error ? -1 : 0;
        const FakeEntry &fake = m_entries[m_next++];
        m_last = fake.path;
        entry = CXDiskEntry{};
        entry.path = m_last.c_str();
        entry.kind = fake.kind;
        if (fake.kind == CX_DISK_ERROR)
            return 1;
        entry.allocated = fake.allocated;
        entry.links = fake.links;
        entry.inode = fake.inode;
        entry.device = fake.device;
        return 1;
    }

    void skip() override {
        const std::string prefix = m_last == "/" ? "/" : m_last + "/";
        while (m_next < m_entries.size() && m_entries[m_next].path.starts_with(prefix))
            m_next++;
    }

private:
    const std::vector<FakeEntry> &m_entries;
    bool m_error;
    std::size_t m_next = 0;
    std::string m_last;
};

} // namespace

std::optional<caldrix::DiskItemStatus> FakeDiskFileSystem::status(const std::string &path) const {
    if (auto found = statuses.find(path); found != statuses.end())
        return found->second;
    for (const FakeEntry &entry : entries)
        if (entry.path == path)
            return caldrix::DiskItemStatus{entry.kind == CX_DISK_DIRECTORY, entry.device};
    return std::nullopt;
}

std::unique_ptr<caldrix::DiskWalkSource> FakeDiskFileSystem::open(const std::string &root,
                                                                  const caldrix::DiskWalkOptions &options) const {
    opened.push_back(root);
    lastOptions = options;
    return std::make_unique<FakeWalk>(entries, walkError);
}

std::optional<caldrix::DiskSpace> FakeDiskFileSystem::space(const std::string &path) const {
    if (auto found = spaces.find(path); found != spaces.end())
        return found->second;
    return std::nullopt;
}

std::optional<std::string> FakeDiskFileSystem::label(const std::string &source) const {
    if (auto found = labels.find(source); found != labels.end())
        return found->second;
    return std::nullopt;
}
