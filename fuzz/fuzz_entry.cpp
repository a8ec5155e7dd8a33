// The libFuzzer entry of one fuzz target: FUZZ_CASE names the function of
// fuzz_cases.h that runs an input. A broken rule aborts, as a crash does, so
// that libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>

#include "fuzz_cases.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzOutcome outcome = FUZZ_CASE(data, size);
    if (outcome.problem[0] != '\0') {
        std::fprintf(stderr, "==fuzz== broken rule: %s\n", outcome.problem);
        std::abort();
    }
    return outcome.skipped ? -1 : 0;
}
