// One libFuzzer target; FUZZ_FUNCTION names the entry point it drives.
#include "FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    imaging::fuzz::FUZZ_FUNCTION(data, size);
    return 0;
}
