#pragma once
// The benchmarks' optional case number: a whole number from 1 to the number of cases, with
// nothing after it. Anything else is refused before anything is measured.

#include <cstdio>
#include <cstdlib>

// True when text names a case from 1 to count; the case goes to number.
inline bool parseCaseNumber(const char* text, int count, int& number)
{
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end == text || *end || n < 1 || n > count) return false;
    number = static_cast<int>(n);
    return true;
}

// Says which cases there are, for an argument that names none; returns the exit status.
inline int refuseCase(const char* program, const char* text, int count, const char* usage)
{
    std::fprintf(stderr, "%s: no case '%s'; the cases are 1 to %d\nusage: %s\n", program, text, count, usage);
    return 2;
}
