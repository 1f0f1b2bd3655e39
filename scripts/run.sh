#!/usr/bin/env bash
# Sets up (packages and build) and starts the app.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
exec build/bin/tessivar-ssh "$@"
