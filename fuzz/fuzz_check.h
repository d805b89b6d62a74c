#pragma once
// The one way a fuzz target reports a broken property: say which, then abort, so that
// libFuzzer keeps the input that broke it.

#include <cstdio>
#include <cstdlib>

inline void FuzzCheck(bool holds, const char* property)
{
    if (holds)
        return;
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}
