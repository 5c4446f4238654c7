#!/usr/bin/env bash
# Installs what is missing, builds the client and starts it. Arguments go to the client.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Every core, unless CMAKE_BUILD_PARALLEL_LEVEL says how many jobs to run.
cmake --build build/release -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target quendris
exec build/release/app/quendris "$@"
