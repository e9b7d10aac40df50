#!/usr/bin/env bash
# Runs the demo on a built tree: the editor joins the bus, and its library
# starts the broker, found through the preference that this script writes
# into a private configuration folder; then the viewer joins, the two trade
# suite messages and ask the broker about each other. The broker is stopped
# at the end and the private folder removed.
#   examples/run_demo.sh BUILD_DIR
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
build="$(cd "$1" && pwd -P)"
broker="$build/broker/OstrelIPCBroker"
editor="$build/examples/demo_editor"
viewer="$build/examples/demo_viewer"
for program in "$broker" "$editor" "$viewer"; do
  [ -x "$program" ] || { echo "demo: $program is not built" >&2; exit 1; }
done

# The library's default broker names: its control pipe and its preference
# domain.
control="/tmp/com.ostrel.kestro.OstrelIPCBroker.ctrl-$(id -un)"
domain="com.ostrel.kestro"

work="$(mktemp -d "${TMPDIR:-/tmp}/kestro-demo-XXXXXX")"
apps="$work/apps.xml"

# The broker processes of this user, and those started for this demo (with
# this demo's application table in their environment).
user_brokers() {
  local process exe
  for process in /proc/[0-9]*; do
    [ -O "$process" ] || continue
    exe="$(readlink "$process/exe" 2>/dev/null)" || continue
    [ "${exe##*/}" = OstrelIPCBroker ] && echo "${process#/proc/}"
  done
  return 0
}
demo_brokers() {
  local pid
  for pid in $(user_brokers); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "KESTRO_BROKER_APPS=$apps" &&
      echo "$pid"
  done
  return 0
}
# True while the process runs (a zombie has ended).
running() {
  local state
  state="$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null)" || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}
stop_brokers() {
  local pid pids tries
  pids="$(demo_brokers)"
  [ -n "$pids" ] || return 0
  # shellcheck disable=SC2086
  kill -TERM $pids 2>/dev/null || true
  for pid in $pids; do
    for ((tries = 0; tries < 100; tries++)); do
      running "$pid" || break
      sleep 0.1
    done
    if running "$pid"; then
      kill -KILL "$pid" 2>/dev/null || true
    fi
  done
}
editor_pid=""
viewer_pid=""
finish() {
  for pid in $editor_pid $viewer_pid; do
    kill -KILL "$pid" 2>/dev/null || true
  done
  stop_brokers
  rm -rf "$work"
}
trap finish EXIT

if [ -S "$control" ] && [ -n "$(user_brokers)" ]; then
  echo "demo: a broker already serves $control; stop it first, the demo starts its own" >&2
  exit 1
fi

# The preference that tells the library where the broker is, and the
# broker's application table.
escape() { local text="${1//&/&amp;}"; text="${text//</&lt;}"; echo "${text//>/&gt;}"; }
mkdir -p "$work/config"
cat >"$work/config/$domain.plist" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>OstrelIPCBroker</key><string>$(escape "$broker")</string>
</dict></plist>
EOF
cat >"$apps" <<EOF
<apps>
  <app><specifier>com.example.Editor</specifier><path>$(escape "$editor")</path></app>
  <app><specifier>com.example.Viewer</specifier><path>$(escape "$viewer")</path></app>
</apps>
EOF

# What the hosts and the broker their library starts read.
export XDG_CONFIG_HOME="$work/config"
export KESTRO_BROKER_APPS="$apps"
export KESTRO_BROKER_LOG="$work/broker.log"
# Should the demo be cut short, its broker leaves on its own.
export KESTRO_BROKER_IDLE=30

echo "demo: preference $XDG_CONFIG_HOME/$domain.plist names $broker"
"$editor" --ready "$work/editor-ready" &
editor_pid=$!
# The viewer joins once the editor is on the bus, so that only the editor's
# library starts a broker.
for ((tries = 0; tries < 600; tries++)); do
  [ -e "$work/editor-ready" ] && break
  kill -0 "$editor_pid" 2>/dev/null || break
  sleep 0.05
done
status=0
if [ -e "$work/editor-ready" ]; then
  echo "demo: broker $(demo_brokers | tr '\n' ' ')started by the editor's library"
  "$viewer" &
  viewer_pid=$!
  wait "$viewer_pid" || status=$?
  viewer_pid=""
fi
wait "$editor_pid" || status=$?
editor_pid=""

stop_brokers
if [ "$status" -eq 0 ]; then
  echo "demo: done, broker stopped"
else
  echo "demo: failed (status $status); the broker's log:" >&2
  tail -n 30 "$work/broker.log" >&2 2>/dev/null || true
fi
exit "$status"
