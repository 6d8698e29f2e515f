/*
 * Prints a failed condition's text, file and line to stderr before ending the process.
 */
#pragma once
// What every target shares: a failed invariant aborts, so libFuzzer records the input.
#include <cstdio>
#include <cstdlib>

// The do/while (0) makes the macro a single statement, usable in an unbraced if/else. Unlike
// assert, it stays active under NDEBUG.
#define FUZZ_CHECK(condition)                                                                   \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            std::fprintf(stderr, "invariant failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            std::abort();                                                                         \
        }                                                                                         \
    } while (0)
