#!/usr/bin/env bash
# Runs a command with a fresh Wine prefix of its own (a copy of the empty one that the set-up made),
# then ends that prefix's Wine server and removes the prefix. Run it inside the test's network
# namespace: Wine's server owns the sockets of its programs, so it must start there, and one left
# over from elsewhere would hold the port.
set -uo pipefail
source "$(dirname "$0")/../../scripts/windows_deps.sh"
[[ -f $win_prefix/.done ]] || { echo "no empty Wine prefix: run scripts/setup.sh" >&2; exit 1; }
tmp=$(mktemp -d "${TMPDIR:-/tmp}/zemrilo-wine.XXXXXX")
export WINEPREFIX=$tmp/prefix WINEDEBUG=${WINEDEBUG:--all}
# No menu entries on this machine for what a test installs; no offer to fetch Mono or Gecko.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="
cleanup() {
  wineserver -k 2>/dev/null
  wineserver -w 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 143' TERM INT
cp -a "$win_prefix" "$WINEPREFIX"
rm -f "$WINEPREFIX/.done"
"$@"
