#!/usr/bin/env bash
# ./build.sh run    set up, build, and start the game on the demo data
# ./build.sh test   set up, build the normal and the sanitizer configurations, run every test
# ./build.sh build  set up and build the normal configuration only
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc 2>/dev/null || echo 4)

configure() {  # folder, extra cmake arguments...
  local dir=$1; shift
  # The build is at no warnings: a new one fails it, here and in CI alike.
  cmake -S . -B "$dir" -G Ninja -DQORSE_WERROR=ON "$@" >/dev/null
}

build_normal() {
  configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo
  ninja -C build
}

case "${1:-}" in
  run)
    tools/setup.sh
    build_normal
    # The demo folder holds the scripts and their archive; the game reads from where it runs.
    cd build/demo
    exec ../bin/qorse "/*"
    ;;
  build)
    tools/setup.sh
    build_normal
    ;;
  test)
    tools/setup.sh
    # Four configurations: the normal one, the address and undefined-behaviour sanitizers, the
    # thread sanitizer for the code that threads share, and the fuzz targets (clang). The tests
    # of a configuration run in the background as soon as it is built; the next builds run
    # beside them at a lower priority, so that they take only the processors the tests leave
    # idle. Every run writes its output to test-logs/NAME.log; the log of a run that fails is
    # printed at the end, and the command fails when any run did.
    logs=$PWD/test-logs
    rm -rf "$logs"
    mkdir -p "$logs"
    declare -A runs=()
    # Each run in a process group of its own, so that a failed build or an interrupt ends the
    # runs still going, with their children, and nothing else.
    set -m
    stop_runs() {
      local pid
      for pid in "${runs[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
    }
    trap stop_runs EXIT
    start_run() {  # name, command...: the command in the background, its output in the log
      local name=$1; shift
      ( "$@" ) > "$logs/$name.log" 2>&1 &
      runs[$name]=$!
      echo "test: $name started"
    }
    tsan_run() {  # test program of build-tsan
      TSAN_OPTIONS=halt_on_error=1 "build-tsan/bin/$1" --gtest_brief=1
    }
    build_normal
    start_run tests ctest --test-dir build --output-on-failure -j "$jobs"
    configure build-asan -DCMAKE_BUILD_TYPE=Debug -DQORSE_SANITIZE=ON
    nice -n 10 ninja -C build-asan
    start_run asan-tests env ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp" ctest --test-dir build-asan --output-on-failure -j "$jobs"
    # The code that threads share under the thread sanitizer: the location lock, the ring
    # buffer, the sound streams (the sound manager's stream timer and the mixer's device
    # thread), and the online service's monitor thread beside the main thread's sends and
    # receives.
    tsan=(world_tests app_tests game_tests audio_tests net_tests)
    configure build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQORSE_BENCH=OFF \
      -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
    nice -n 10 ninja -C build-tsan "${tsan[@]}"
    for t in "${tsan[@]}"; do start_run "tsan-$t" tsan_run "$t"; done
    CC=clang CXX=clang++ configure build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQORSE_FUZZ=ON -DQORSE_TESTS=OFF
    nice -n 10 ninja -C build-fuzz fuzzers
    # Each fuzz target runs its whole time; they run side by side, one per processor.
    start_run fuzz fuzz/run_fuzzers.sh build-fuzz "${QORSE_FUZZ_SECONDS:-30}" "$jobs"
    failed=()
    for name in tests asan-tests "${tsan[@]/#/tsan-}" fuzz; do
      status=0
      wait "${runs[$name]}" || status=$?
      unset "runs[$name]"
      if ((status == 0)); then
        echo "test: $name passed"
        case $name in
          fuzz) cat "$logs/$name.log" ;;
          *tests) grep -E "tests passed|Total Test time" "$logs/$name.log" || true ;;
        esac
      else
        failed+=("$name")
        echo "test: $name FAILED"
      fi
    done
    for name in "${failed[@]}"; do
      echo "==== $name ($logs/$name.log)"
      tail -200 "$logs/$name.log"
    done
    ((${#failed[@]} == 0)) || { echo "test: failed: ${failed[*]}" >&2; exit 1; }
    echo "test: every run passed"
    ;;
  *)
    echo "usage: ./build.sh run|test|build" >&2
    exit 2
    ;;
esac
