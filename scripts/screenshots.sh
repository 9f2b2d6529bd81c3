#!/usr/bin/env bash
# Saves pictures of the task properties pages and their sub-dialogs into the folder given
# (default: build/screenshots), under a virtual X server.
set -euo pipefail
out=${1:-build/screenshots}
mkdir -p "$out"
VST_SCREENSHOT_DIR=$(realpath "$out") xvfb-run -a build/tests/test_ui_dialogs \
  --gtest_also_run_disabled_tests --gtest_filter='*SaveScreenshots*'
