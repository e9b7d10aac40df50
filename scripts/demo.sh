#!/usr/bin/env bash
# The demo: installs the missing Debian packages, builds the library, the
# broker and the two demo hosts, and runs them (examples/run_demo.sh).
#   scripts/demo.sh [build-dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target demo_editor demo_viewer OstrelIPCBroker
exec "$root/examples/run_demo.sh" "$build"
