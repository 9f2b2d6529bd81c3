#!/usr/bin/env bash
# Builds Vestary and runs every test: the release build with all tests, the archive
# reader's fuzz target for a bounded time, the unit tests again under the address and
# undefined-behaviour sanitizers, and the archive engine's unit tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
jobs=$(nproc)

cmake --preset default
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

# The archive reader's libFuzzer target (needs clang), run over the fixtures for a bounded time.
cmake -S tests/fuzz -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build build-fuzz -j "$jobs"
ctest --test-dir build-fuzz --output-on-failure

cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs" -L unit

# The engine's threads (compression pipeline, reading ahead) under ThreadSanitizer; the
# preset builds only the archive engine's test programs, so this step stays short.
cmake --preset tsan
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"
