#!/usr/bin/env bash
# Starts or halts the private PVM daemon of a test run.
#   pvmd-fixture.sh start DIR   start a daemon whose socket and log live in DIR
#   pvmd-fixture.sh stop DIR    halt it
# The tests find it through PVM_TMP=DIR.
set -u
cmd=${1:?start or stop}
dir=${2:?directory}
export PVM_ROOT=${PVM_ROOT:-/usr/lib/pvm3}
export PVM_TMP=$dir
# PVM refuses root unless told otherwise; CI runs as root.
[ "$(id -u)" = 0 ] && export PVM_ALLOW_ROOT=1
sock="$dir/pvmd.$(id -u)"
case $cmd in
  start)
    mkdir -p "$dir"
    "$0" stop "$dir" >/dev/null 2>&1
    rm -f "$sock" "$dir"/pvml.*
    setsid pvmd </dev/null >"$dir/daemon.out" 2>&1 &
    echo $! >"$dir/daemon.pid"
    for _ in $(seq 1 100); do
      [ -e "$sock" ] && exit 0
      sleep 0.1
    done
    echo "pvmd did not start; its output:" >&2
    cat "$dir/daemon.out" >&2
    exit 1
    ;;
  stop)
    if [ -e "$sock" ]; then echo halt | timeout 10 pvm >/dev/null 2>&1 || true; fi
    if [ -f "$dir/daemon.pid" ]; then
      kill "$(cat "$dir/daemon.pid")" 2>/dev/null || true
      rm -f "$dir/daemon.pid"
    fi
    rm -f "$sock"
    exit 0
    ;;
  *) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
