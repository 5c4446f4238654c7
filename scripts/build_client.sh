#!/usr/bin/env bash
# Installs what is missing and builds the client into build/release/app/quendris; the run
# and the demo commands start it from there.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
# Configuring a fresh build takes a minute or so and prints nothing of its own.
echo "Configuring build/release ..."
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Every core, unless CMAKE_BUILD_PARALLEL_LEVEL says how many jobs to run.
cmake --build build/release -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target quendris
