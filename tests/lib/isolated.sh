#!/bin/sh
# Runs a test in a network namespace of its own when the system allows it, so that the program's
# preferred port there is the test's alone; otherwise runs it as it is.
if unshare -n true 2>/dev/null; then
  exec unshare -n sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
exec "$@"
