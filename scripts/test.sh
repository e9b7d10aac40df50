#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test through ctest.
#   scripts/test.sh [build-dir] [extra cmake arguments...]
# Environment: CTEST_ARGS gives the ctest arguments (for example "-L threads");
# without it every test runs but the soak rounds (label "soak").
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja "$@"
cmake --build "$build" --parallel "$(nproc)"
# shellcheck disable=SC2086
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" ${CTEST_ARGS:--LE soak}
