#pragma once

#include <memory>

namespace caldrix {

// Marks the program's end: everything it keeps has been saved and the
// process is about to exit. From then on state that holds only memory and
// descriptors is left to the kernel, which takes both back at once, instead
// of being freed block by block.
namespace processEnd {

void begin();
bool begun();

// Keeps object until the process ends without ever freeing it; it stays
// reachable, so leak checkers do not count it.
void leave(const void *object);
template <class T> void leave(std::unique_ptr<T> object) {
    leave(static_cast<const void *>(object.release()));
}

} // namespace processEnd

} // namespace caldrix
