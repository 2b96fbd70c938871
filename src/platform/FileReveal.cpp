#include "FileReveal.h"

namespace caldrix {

bool revealInFileManager(const std::vector<std::string> &) { return false; }

} // namespace caldrix
