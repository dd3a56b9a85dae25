#pragma once
// What the scripts ask of files and disks beyond reading them: a file's size and last-write
// time, the free space of a disk, and whether a debugger watches the program.

#include <cstdint>
#include <string>

namespace qorse::platform {

// The size of a file that opens for reading; false when it does not open.
bool FileSize(const std::string& path, int64_t* size);

// The last-write time of a file that opens for reading, in nanoseconds of the system clock
// (only compared with another); false when it does not open or has no time.
bool FileWriteTime(const std::string& path, int64_t* ns);

// A disk's free space in the four values the game's scripts were written for. Clusters are
// the file system's fragments, counted in 512-byte sectors where they are whole multiples of
// them; the counts are clamped to INT32_MAX. A root path with a drive letter ("C:", "C:\")
// names the disk of the current folder, since there are no drives here.
struct DiskSpace {
    int32_t sectors_per_cluster = 0;
    int32_t bytes_per_sector = 0;
    int32_t free_clusters = 0;
    int32_t total_clusters = 0;
};
bool GetDiskSpace(const std::string& root, DiskSpace* out);

// Whether a debugger is attached to this process (its tracer, on Linux).
bool DebuggerAttached();
// Stops in the attached debugger; nothing when none is attached (a trap without one would
// end the program).
void BreakIntoDebugger();

}  // namespace qorse::platform
