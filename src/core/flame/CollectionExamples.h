#pragma once

#include "core/flame/FlameArchive.h"

namespace caldrix {

// Sample data that the preview renderers draw.
namespace CollectionExamples {

// A recent-looking archive in the system's zone, dated from now: display data
// whose metrics are set directly, not derived from its days by the rules. Its
// earned badges are those of the catalogue that these metrics reach.
FlameArchive archive();

} // namespace CollectionExamples

} // namespace caldrix
