#pragma once
// Replacing a file whole: the new contents go to a file beside the old one, which is renamed
// over it only once every byte is written and on the disk. A failure part way (a full disk,
// a folder that cannot be written) leaves the old file as it was and nothing else behind. A
// process killed while it wrote leaves its temporary file ("NAME.PID-N.tmp"): the next
// replacement of the same file removes the temporary files of processes that have ended.

#include <cstddef>
#include <string>
#include <string_view>

namespace qorse::platform {

// False, with the reason when one is asked for, when the file could not be replaced. The
// reason names a temporary file when none could be made beside path.
bool ReplaceFile(const std::string& path, std::string_view bytes, std::string* reason = nullptr);

// What ReplaceFile writes through: like the system's write, the number of bytes taken from
// data; 0 or -1 is a failed write. Tests put in one that fails as a full disk
// does; null puts the system's back.
using FileWriter = long (*)(int fd, const void* data, size_t size);
void SetFileWriterForTests(FileWriter writer);

}  // namespace qorse::platform
