#!/bin/sh
# Stops the X server xvfb-start.sh started: xvfb-stop.sh <display number> <state dir>
# Only the process recorded in the pid file is signalled, and only when it is
# still the Xvfb of that display.
set -u
n="$1"
state="$2"
pidfile="$state/xvfb-$n.pid"
[ -f "$pidfile" ] || exit 0
pid=$(cat "$pidfile")
rm -f "$pidfile" "$state/xvfb-$n.ready"
case "$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)" in
Xvfb\ :$n\ *) ;;
*) exit 0 ;; # already gone (or the pid was reused by something else)
esac
kill -TERM "$pid" 2>/dev/null || exit 0
i=0
while kill -0 "$pid" 2>/dev/null && [ $i -lt 50 ]; do
    sleep 0.1
    i=$((i + 1))
done
if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid" 2>/dev/null || true
fi
exit 0
