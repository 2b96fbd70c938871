#pragma once

#include <filesystem>

namespace caldrix::bench {

// The tree the disk-map benches walk, made at root (which must not exist
// yet): folders folders of ten files each, two of them with a block of
// content and 1 % of them hard links to the folder's first file, spread over
// 100 x 10 parents, and one folder "big" with as many files as there are
// folders. 100,000 folders make about 1.2 million entries. Written out to
// the disk before it returns.
void makeDiskMapTree(const std::filesystem::path &root, int folders);

} // namespace caldrix::bench
