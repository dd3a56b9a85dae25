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
    (cd build && ctest --output-on-failure -j "$jobs")
    configure build-asan -DCMAKE_BUILD_TYPE=Debug -DQORSE_SANITIZE=ON
    ninja -C build-asan
    (cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
       LSAN_OPTIONS="suppressions=$PWD/../tools/lsan.supp" ctest --output-on-failure -j "$jobs")
    # The code that threads share (the location lock, the ring buffer, the sound streams, the
    # online service's monitor) under the thread sanitizer.
    configure build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQORSE_BENCH=OFF \
      -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
    ninja -C build-tsan world_tests app_tests game_tests audio_tests net_tests
    TSAN_OPTIONS=halt_on_error=1 build-tsan/bin/world_tests --gtest_brief=1
    TSAN_OPTIONS=halt_on_error=1 build-tsan/bin/app_tests --gtest_brief=1
    TSAN_OPTIONS=halt_on_error=1 build-tsan/bin/game_tests --gtest_brief=1
    # The sound manager's stream timer and the mixer's device thread.
    TSAN_OPTIONS=halt_on_error=1 build-tsan/bin/audio_tests --gtest_brief=1
    # The online service's monitor thread beside the main thread's sends and receives.
    TSAN_OPTIONS=halt_on_error=1 build-tsan/bin/net_tests --gtest_brief=1
    CC=clang CXX=clang++ configure build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQORSE_FUZZ=ON -DQORSE_TESTS=OFF
    ninja -C build-fuzz fuzzers
    fuzz/run_fuzzers.sh build-fuzz "${QORSE_FUZZ_SECONDS:-30}"
    ;;
  *)
    echo "usage: ./build.sh run|test|build" >&2
    exit 2
    ;;
esac
