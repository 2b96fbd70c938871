#pragma once

#include <string_view>

namespace caldrix {

// The program's name as the build was configured with; empty for none.
std::string_view applicationDisplayName();

} // namespace caldrix
