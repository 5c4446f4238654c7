#!/usr/bin/env bash
# Installs what is missing, builds the client and starts it. Arguments go to the client.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$(nproc)" --target quendris
exec build/release/app/quendris "$@"
