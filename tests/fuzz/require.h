// What a fuzz target asserts: a broken property ends the run at once, as a
// crash libFuzzer keeps the input of.
#pragma once

inline void Require(bool condition) {
    if (!condition) __builtin_trap();
}
