/*
 * Starts a child through posix_spawn with an argument list and environment built here, and polls
 * for its end with waitpid. The id that StartProgram stores is what ProgramEnded takes.
 */
#include "platform/process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace qorse::platform {

int StartProgram(const std::string& path, const std::vector<std::string>& args, const std::string& directory,
                 const std::vector<std::string>& extra_environment, int* pid) {
    std::vector<std::string> env_text = extra_environment;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry(*e);
        // An entry of ours gives way when the extra list has the same name before its "=", so no
        // name comes from both.
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& x : extra_environment) replaced = replaced || x.substr(0, x.find('=')) == name;
        if (!replaced) env_text.push_back(entry);
    }
    std::vector<char*> argv, envp;
    // argv and envp hold bare pointers into program, arg_text and env_text, so these must be
    // complete before the pointers are taken and must live until posix_spawn returns.
    std::string program = path;
    argv.push_back(program.data());
    std::vector<std::string> arg_text = args;
    for (std::string& a : arg_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    pid_t child = 0;
    const int error = posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself instead of setting errno; *pid is then left
    // untouched.
    if (error != 0) return error;
    *pid = child;
    return 0;
}

bool ProgramEnded(int pid) {
    int status = 0;
    // WNOHANG makes waitpid return 0 while the child still runs, which gives false.
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    // An error (the process is not ours, or was collected already) counts as ended too.
    return r == pid || r < 0;
}

std::string SystemErrorText(int error) { return std::strerror(error); }

int ThisProcessId() { return static_cast<int>(::getpid()); }

}  // namespace qorse::platform
