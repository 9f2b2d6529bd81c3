#!/usr/bin/env bash
# Builds Vestary and starts it. Arguments are passed on (for example /hide or --home DIR).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
cmake --preset default
# Only what starts here (vst, vst-cli, the plug-in): the tests and benchmarks build with scripts/test.sh.
cmake --build --preset default -j "$(nproc)" --target programs
if [ -x build/bin/vst ]; then
  exec build/bin/vst "$@"
fi
exec build/bin/vst-cli tasks "$@"
