#include "core/base/SqliteLibrary.h"

#include <sqlite3.h>

namespace caldrix {

void prepareSqliteLibrary() {
    // Refused (and harmless) once the library is initialised.
    static const bool prepared = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    (void)prepared;
}

} // namespace caldrix
