#!/usr/bin/env bash
# Runs the README's demo (examples/run_demo.sh) as it runs on a user's
# machine, on the library's default broker identifier, but in namespaces of
# its own: a private /tmp (where the control pipe and the update semaphore's
# key live), private System V IPC and a private process table, so that
# nothing of the user's is touched and every process of the demo ends with
# it. Fails (never skips) when the namespaces cannot be made.
#   run_demo_privately.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir="$1"
build_dir="$2"

private=(unshare --mount --ipc --pid --fork --mount-proc --propagation private)
if ! "${private[@]}" true 2>/dev/null; then
  echo "FAIL: cannot make private mount, IPC and PID namespaces (unshare needs root or" \
       "user namespaces); the demo would touch the real /tmp" >&2
  exit 1
fi

# Inside: a fresh tmpfs on /tmp. The checkout and the build may themselves
# live below /tmp; they are held open across the mount and bound back in
# (from the open descriptor, which mount must not resolve to a path).
inside='
set -euo pipefail
source_dir="$1" build_dir="$2"
exec 3<"$source_dir" 4<"$build_dir"
mount -t tmpfs -o mode=1777 tmpfs /tmp
for held in "3 $source_dir" "4 $build_dir"; do
  fd="${held%% *}" dir="${held#* }"
  case "$dir" in
    /tmp/*) mkdir -p "$dir" && mount --no-canonicalize --bind "/proc/self/fd/$fd" "$dir" ;;
  esac
done
exec 3<&- 4<&-
exec "$source_dir/examples/run_demo.sh" "$build_dir"
'
status=0
output="$("${private[@]}" bash -c "$inside" run_demo_privately \
  "$(realpath "$source_dir")" "$(realpath "$build_dir")" 2>&1)" || status=$?
echo "$output"
[ "$status" -eq 0 ] || { echo "FAIL: the demo exited with $status" >&2; exit 1; }

# One line per thing sent and received, and the answers from the callbacks.
expected=(
  "editor: joined as com.example.Editor 1.0"
  "viewer: joined as com.example.Viewer 1.0"
  "editor: meets com.example.Viewer at endpoint "
  "viewer: meets com.example.Editor at endpoint "
  "editor: sent kestro.SuiteMessage.demo.Open to endpoint "
  "viewer: received kestro.SuiteMessage.demo.Open from com.example.Editor: \"file:///tmp/report.txt\""
  "viewer: sent kestro.SuiteMessage.demo.Shown to endpoint "
  "editor: received kestro.SuiteMessage.demo.Shown from com.example.Viewer: \"showing file:///tmp/report.txt\""
  ": com.example.Viewer is installed (code 0)"
  ": com.example.Viewer is running (code 0)"
  ": com.example.Editor is installed (code 0)"
  ": com.example.Editor is running (code 0)"
  "editor: received kestro.SuiteMessage.demo.Done from com.example.Viewer"
  "viewer: received kestro.SuiteMessage.demo.Done from com.example.Editor"
  "editor: released the dispatcher"
  "viewer: released the dispatcher"
  "demo: done, broker stopped"
)
for line in "${expected[@]}"; do
  grep -qF -- "$line" <<<"$output" || { echo "FAIL: no line with: $line" >&2; exit 1; }
done
# The broker the editor's library started, and each host's view of the bus
# with both hosts on it.
patterns=(
  '^demo: broker [0-9]+ started by the editor.s library$'
  '^editor: endpoints on the bus: .*com\.example\.Editor 1\.0\) \(this one\).*com\.example\.Viewer 1\.0\)'
  '^viewer: endpoints on the bus: .*com\.example\.Editor 1\.0\).*com\.example\.Viewer 1\.0\) \(this one\)'
)
for pattern in "${patterns[@]}"; do
  grep -qE -- "$pattern" <<<"$output" || { echo "FAIL: no line matching: $pattern" >&2; exit 1; }
done
