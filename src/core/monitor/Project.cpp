/*
 * Builds project records, stores them as JSON and hashes them over the same four fields that
 * equality compares.
 */
#include "core/monitor/Project.h"

#include "core/base/Hash.h"

namespace caldrix {

// The fallback reads the member this->root, because the parameter root has already been moved
// from. This needs root to be declared before repository, as members are initialised in
// declaration order.
Project::Project(std::string root, std::optional<std::string> repository, std::string name, std::string worktree)
    : root(std::move(root)), repository(repository ? std::move(*repository) : this->root), name(std::move(name)),
      worktree(std::move(worktree)) {}

nlohmann::json Project::toJson() const {
    return {{"root", root}, {"repository", repository}, {"name", name}, {"worktree", worktree}};
}

Project Project::fromJson(const JsonReader &json) {
    // The repository is always passed as a value here, so the fallback to the root is not used.
    return Project(json["root"].text(), json["repository"].text(), json["name"].text(), json["worktree"].text());
}

} // namespace caldrix

std::size_t std::hash<caldrix::Project>::operator()(const caldrix::Project &project) const noexcept {
    std::size_t seed = 0;
    caldrix::hashCombine(seed, project.root);
    caldrix::hashCombine(seed, project.repository);
    caldrix::hashCombine(seed, project.name);
    caldrix::hashCombine(seed, project.worktree);
    return seed;
}
