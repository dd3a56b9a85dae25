#pragma once
// A data file read whole, from an archive or as a loose file.

#include <cstdint>
#include <memory>

namespace qorse {

enum LoadStatus : int32_t {
    kNotLookedFor = 0,
    kNotFound = 1,
    kNoMemory = 2,
    kLoaded = 3,
};

inline constexpr uint32_t kLoadLooseAllowed = 1;    // a loose file may serve though archives are in use
inline constexpr uint32_t kLoadTerminate = 2;       // add a zero byte behind the data
inline constexpr uint32_t kLoadCallerBuffer = 4;    // the buffer does not belong to the record

struct LoadedFile {
    char* Buffer = nullptr;
    int32_t Status = kNotLookedFor;
    int32_t Size = 0;
    uint32_t Flags = 0;
    int32_t ReadPos = 0;
    std::unique_ptr<char[]> owned;

    void Free() {
        if (!(Flags & kLoadCallerBuffer)) owned.reset();
        Buffer = nullptr;
    }
    // The next line with its line break (one CR and one LF at most, in either order), cut to
    // capacity - 1 bytes but consumed whole; null at the end.
    char* ReadLine(char* destination, int32_t capacity);
};

}  // namespace qorse
