#!/usr/bin/env bash
# Installs what is missing, builds the client and starts it. Arguments go to the client.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build_client.sh
exec build/release/app/quendris "$@"
