#!/bin/sh
# Starts a private X server for windowed tests: xvfb-start.sh <display number> <state dir>
# Xvfb listens on a local socket only (-nolisten tcp) and reports through
# -displayfd when it accepts connections. Its pid goes to <state dir>/xvfb-<n>.pid
# for xvfb-stop.sh. Works as root and without any display of its own.
set -eu
n="$1"
state="$2"
mkdir -p "$state"
pidfile="$state/xvfb-$n.pid"
ready="$state/xvfb-$n.ready"
log="$state/xvfb-$n.log"

# A server left over from an interrupted run of this build is ours: stop it.
if [ -f "$pidfile" ]; then
    sh "$(dirname "$0")/xvfb-stop.sh" "$n" "$state" || true
fi
if [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; then
    owner=$(cat "/tmp/.X$n-lock" 2>/dev/null | tr -d ' ' || true)
    if [ -n "$owner" ] && kill -0 "$owner" 2>/dev/null; then
        echo "xvfb-start: display :$n is taken by process $owner; reconfigure with -DGLIMMER_XVFB_DISPLAY=<free number>" >&2
        exit 1
    fi
fi
command -v Xvfb >/dev/null || { echo "xvfb-start: Xvfb is not installed (package xvfb)" >&2; exit 1; }

rm -f "$ready"
# stdin/stdout/stderr are detached so that CTest does not wait for the server.
Xvfb ":$n" -nolisten tcp -screen 0 1280x1024x24 -noreset -displayfd 3 \
    3>"$ready" </dev/null >"$log" 2>&1 &
echo $! >"$pidfile"

i=0
while [ $i -lt 200 ]; do
    if [ -s "$ready" ]; then
        echo "xvfb-start: display :$n ready (pid $(cat "$pidfile"))"
        exit 0
    fi
    if ! kill -0 "$(cat "$pidfile")" 2>/dev/null; then
        echo "xvfb-start: Xvfb :$n exited during start-up:" >&2
        cat "$log" >&2
        rm -f "$pidfile"
        exit 1
    fi
    sleep 0.1
    i=$((i + 1))
done
echo "xvfb-start: Xvfb :$n not ready after 20 s" >&2
sh "$(dirname "$0")/xvfb-stop.sh" "$n" "$state" || true
exit 1
