#!/usr/bin/env bash
# Fails when a tracked C or C++ source differs from what .clang-format makes of it.
# The version is pinned: another clang-format lays some constructs out differently.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format-14 --dry-run -Werror
