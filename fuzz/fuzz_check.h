#pragma once
// A property that every input must keep: a broken one stops the run as a crash, so that
// libFuzzer keeps the input that broke it.

inline void Check(bool condition) {
    if (!condition) __builtin_trap();
}
