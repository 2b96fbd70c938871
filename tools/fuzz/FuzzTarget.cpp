#include "RestoreFuzz.h"

// One libFuzzer target per restore; CALDRIX_FUZZ_ENTRY names it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    caldrix::fuzz::CALDRIX_FUZZ_ENTRY(data, size);
    return 0;
}
