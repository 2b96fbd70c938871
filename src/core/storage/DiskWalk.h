#pragma once

#include "probe/cx_probe.h"

#include <memory>

namespace caldrix {

// A walk of the probe's that closes itself.
struct DiskWalkCloser {
    void operator()(CXDiskWalk *walk) const { cx_disk_close(walk); }
};
using DiskWalkHandle = std::unique_ptr<CXDiskWalk, DiskWalkCloser>;

} // namespace caldrix
