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
    build_normal
    logs=$PWD/test-logs
    rm -rf "$logs"
    mkdir -p "$logs"
    # The code that threads share under the thread sanitizer: the location lock, the ring
    # buffer, the sound streams (the sound manager's stream timer and the mixer's device
    # thread), and the online service's monitor thread beside the main thread's sends and
    # receives.
    tsan=(world_tests app_tests game_tests audio_tests net_tests)
    # The later stages build while the earlier ones test, the sanitizer build first: the tests
    # mostly wait (on games played in real time, on virtual displays), so the builds take the
    # idle processors, at a lower priority, so that the tests' waits keep their time.
    # A stage that fails ends the builds still running beside it.
    stop_builds() {
      local p
      for p in $(jobs -p); do pkill -P "$p" 2>/dev/null || true; kill "$p" 2>/dev/null || true; done
    }
    trap stop_builds EXIT
    (configure build-asan -DCMAKE_BUILD_TYPE=Debug -DQORSE_SANITIZE=ON &&
       nice -n 10 ninja -C build-asan) > "$logs/build-asan.log" 2>&1 &
    asan_build=$!
    (configure build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQORSE_BENCH=OFF \
       -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread &&
       nice -n 15 ninja -C build-tsan "${tsan[@]}" &&
       CC=clang CXX=clang++ configure build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQORSE_FUZZ=ON -DQORSE_TESTS=OFF &&
       nice -n 15 ninja -C build-fuzz fuzzers) > "$logs/build-late.log" 2>&1 &
    late_build=$!
    built() {  # pid log
      wait "$1" && return 0
      tail -100 "$2"
      echo "test: the build failed (the whole output: $2)" >&2
      exit 1
    }
    (cd build && ctest --output-on-failure -j "$jobs")
    built $asan_build "$logs/build-asan.log"
    (cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
       LSAN_OPTIONS="suppressions=$PWD/../tools/lsan.supp" ctest --output-on-failure -j "$jobs")
    built $late_build "$logs/build-late.log"
    # The thread sanitizer's programs run side by side, beside the fuzz targets; each one's
    # output is printed when it fails.
    pids=()
    for t in "${tsan[@]}"; do
      TSAN_OPTIONS=halt_on_error=1 "build-tsan/bin/$t" --gtest_brief=1 > "$logs/tsan-$t.log" 2>&1 &
      pids+=($!)
    done
    # Each fuzz target runs its whole time; they run side by side, one per processor left.
    fuzz_status=0
    fuzz/run_fuzzers.sh build-fuzz "${QORSE_FUZZ_SECONDS:-30}" $((jobs > ${#tsan[@]} * 2 ? jobs - ${#tsan[@]} : 1)) ||
      fuzz_status=$?
    failed=()
    for i in "${!tsan[@]}"; do
      wait "${pids[$i]}" || failed+=("${tsan[$i]}")
    done
    for t in "${failed[@]}"; do echo "==== tsan $t"; tail -200 "$logs/tsan-$t.log"; done
    ((${#failed[@]} == 0)) || { echo "test: thread sanitizer failed: ${failed[*]}" >&2; exit 1; }
    exit "$fuzz_status"
    ;;
  *)
    echo "usage: ./build.sh run|test|build" >&2
    exit 2
    ;;
esac
