// The start of the developers' script runner: the whole life of a `gsrun -e ""` process
// (loading and linking its shared libraries, building the interpreter and its tables,
// running nothing, ending), measured from the spawn to the wait's return. Test cases and
// tools run gsrun once per script, so its start is what a run of many small scripts costs.
// GSRUN in the environment names another runner to measure (an older build, for a before
// figure); the default is this build's.

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

extern char** environ;

namespace {

std::string RunnerPath() {
    const char* path = std::getenv("GSRUN");
    return path && *path ? path : GSRUN_PATH;
}

// Spawns the program with its arguments and waits for it; false when it did not run and
// end with status 0.
bool RunOnce(char* const* argv) {
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_GsrunStart(benchmark::State& state) {
    std::string path = RunnerPath();
    char dash_e[] = "-e";
    char empty[] = "";
    char* argv[] = {path.data(), dash_e, empty, nullptr};
    for (auto _ : state) {
        if (!RunOnce(argv)) {
            state.SkipWithError(("cannot run " + path).c_str());
            break;
        }
    }
}
BENCHMARK(BM_GsrunStart)->Unit(benchmark::kMillisecond)->UseRealTime();

// A program that does nothing, spawned alike: the part of the figure above that is the
// spawn and the wait, not the runner.
void BM_SpawnTrue(benchmark::State& state) {
    char path[] = "/bin/true";
    char* argv[] = {path, nullptr};
    for (auto _ : state) {
        if (!RunOnce(argv)) {
            state.SkipWithError("cannot run /bin/true");
            break;
        }
    }
}
BENCHMARK(BM_SpawnTrue)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
