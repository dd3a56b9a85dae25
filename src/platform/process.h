#pragma once
// Starting another program and learning when it has ended: what the lobby and the lobby stub
// once asked of the shell. A program is started with its arguments as a list (no shell reads
// them), optionally in another folder and with more environment entries than ours.

#include <string>
#include <vector>

namespace qorse::platform {

// Starts the program at `path` with `args` (not counting the program itself); 0 with its
// process id, or the system's error number (ENOENT, EACCES, ...) when it could not start.
int StartProgram(const std::string& path, const std::vector<std::string>& args, const std::string& directory,
                 const std::vector<std::string>& extra_environment, int* pid);
// True once the process has ended (its exit status is then collected); it never blocks.
bool ProgramEnded(int pid);
// The system's text for an error number.
std::string SystemErrorText(int error);
// The process id of this program.
int ThisProcessId();

}  // namespace qorse::platform
