#!/usr/bin/env bash
# Builds Vestary and runs every test: the release build with all tests (without the
# benchmarks, which are run by hand), the archive reader's fuzz target for a bounded time,
# the unit, window, application and integration tests again under the address and
# undefined-behaviour sanitizers, and the engine's and the application's threads under
# ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
jobs=$(nproc)
# A compiler cache, when there is one, serves every configuration below.
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi

cmake --preset ci
cmake --build --preset ci -j "$jobs"
ctest --preset ci -j "$jobs"

# The archive reader's libFuzzer target (needs clang), run over the fixtures for a bounded time.
cmake -S tests/fuzz -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build build-fuzz -j "$jobs"
ctest --test-dir build-fuzz --output-on-failure

# The unit, window, application and integration tests; not the interoperability tests, whose
# large archives add time and no threads or windows of their own (the preset does not build
# them), nor the whole-tree install checks, the help check (it loads the plug-ins into Python,
# which cannot host the sanitizer runtime) and the tests labelled slow.
cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

# Threads under ThreadSanitizer: the engine's (compression pipeline, reading ahead), the
# backup and archive-operation workers handing work to the main thread (AppCore and every
# test of the backup run program), and the monitor's connection threads reading the task
# list, with vst-cli started from them, and the offsite sender (vst-cli runs uploading through
# rclone to local WebDAV and SFTP servers). The preset builds only these test programs; the
# second step runs their GoogleTest cases, not the other integration checks.
cmake --preset tsan
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"
ctest --preset tsan-threads -j "$jobs"
