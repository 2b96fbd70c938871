/*
 * Assembles made-up process samples and services for tests. The setters overwrite one part of a
 * shared field set and return the builder, so calls chain and the last call for a field wins.
 * Building copies the fields, so a builder can be changed and built again.
 */
#include "SampleBuilder.h"

namespace caldrix::testing {

SampleBuilder::SampleBuilder(std::int32_t pid, std::string name) {
    m_fields.id = {fixtureBoot, pid, 1000 + static_cast<std::uint64_t>(pid)};
    m_fields.parentPID = 1;
    m_fields.uid = currentUser;
    // Built while name still holds its text, which the last line moves away.
    m_fields.executable = "/usr/bin/" + name;
    m_fields.arguments = {m_fields.executable};
    m_fields.name = std::move(name);
}

SampleBuilder &SampleBuilder::parent(std::int32_t pid) {
    m_fields.parentPID = pid;
    return *this;
}

SampleBuilder &SampleBuilder::start(std::uint64_t start) {
    m_fields.id.start = start;
    return *this;
}

SampleBuilder &SampleBuilder::boot(std::uint64_t boot) {
    m_fields.id.boot = boot;
    return *this;
}

SampleBuilder &SampleBuilder::uid(std::uint32_t uid) {
    m_fields.uid = uid;
    return *this;
}

// Only the path changes: the name and the first argument keep what the constructor derived until
// arguments() replaces the latter.
SampleBuilder &SampleBuilder::executable(std::string path) {
    m_fields.executable = std::move(path);
    return *this;
}

SampleBuilder &SampleBuilder::arguments(std::vector<std::string> arguments) {
    m_fields.arguments = std::move(arguments);
    return *this;
}

SampleBuilder &SampleBuilder::cwd(std::string folder) {
    m_fields.cwd = std::move(folder);
    return *this;
}

SampleBuilder &SampleBuilder::cpu(double cpu) {
    m_fields.cpu = cpu;
    m_fields.averageCPU = cpu;
    return *this;
}

SampleBuilder &SampleBuilder::memory(std::uint64_t bytes) {
    m_fields.memory = bytes;
    return *this;
}

// An empty list still marks the ports as available, unlike never calling this.
SampleBuilder &SampleBuilder::ports(std::vector<int> ports) {
    m_fields.ports = std::move(ports);
    m_fields.portsAvailable = true;
    return *this;
}

SampleBuilder &SampleBuilder::project(std::string root, std::string name) {
    // Must run before root is moved: "/srv/shop" gives "shop", and a root without a slash gives
    // itself, as npos + 1 wraps to 0.
    if (name.empty())
        name = root.substr(root.rfind('/') + 1);
    m_fields.project = Project(std::move(root), std::nullopt, std::move(name), "main");
    return *this;
}

SampleBuilder &SampleBuilder::system(bool isSystem) {
    m_fields.isSystem = isSystem;
    return *this;
}

DevServerBuilder &DevServerBuilder::listening(std::vector<int> ports) {
    m_root.ports = std::move(ports);
    m_root.portsAvailable = true;
    return *this;
}

DevServerBuilder &DevServerBuilder::child(ProcessSample::Fields fields) {
    m_children.push_back(std::move(fields));
    return *this;
}

Service DevServerBuilder::build() const {
    ProcessSample root(m_root);
    Service server{root, {root}};
    // Copies, so setting the parent leaves the builder's children alone; it overrides any parent
    // they were given.
    for (ProcessSample::Fields fields : m_children) {
        fields.parentPID = m_root.id.pid;
        server.members.emplace_back(std::move(fields));
    }
    return server;
}

} // namespace caldrix::testing
