#pragma once

namespace caldrix {

// Sets SQLite's process-wide options once, before the first connection opens:
// no memory statistics, whose global mutex every allocation would take. Every
// connection the program opens calls it first.
void prepareSqliteLibrary();

} // namespace caldrix
