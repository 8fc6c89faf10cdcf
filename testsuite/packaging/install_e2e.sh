#!/usr/bin/env bash
# The installed program end to end: cmake --install into a temporary prefix
# (with a blank and ".exe" in its path), made read-only, then started through
# <prefix>/bin/glimmerfen from an unrelated directory. Results land in
# $XDG_DATA_HOME/glimmerfen and a second run appends; nothing is written
# anywhere else but the shader cache; a second, unprivileged user gets a
# directory and results of their own; the program's exit status comes through.
#   install_e2e.sh <build-dir>
set -euo pipefail
build=$1

fail() { echo "FAIL: $*" >&2; exit 1; }
count() { grep -c -- "$1" "$2" || true; }

tmp=$(mktemp -d)
cleanup() {
  chmod -R u+w "$tmp" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
chmod 755 "$tmp" # the second user must reach the installation

prefix="$tmp/odd dir.exe/pre fix"
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; fail "cmake --install"; }
for f in bin/glimmerfen lib/glimmerfen/glimmerfen share/glimmerfen/data.dat share/glimmerfen/hlsl_diffuse.fx \
         share/glimmerfen/ref_2.bmp share/glimmerfen/README.md share/applications/glimmerfen.desktop \
         share/icons/hicolor/256x256/apps/glimmerfen.png share/man/man1/glimmerfen.1.gz; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/glimmerfen.desktop" || fail "desktop entry"
fi
# The icon: 256 x 256 with alpha, the same bytes every time it is made.
icon="$prefix/share/icons/hicolor/256x256/apps/glimmerfen.png"
file "$icon" | grep -q "PNG image data, 256 x 256, 8-bit/color RGBA" || fail "icon: $(file "$icon")"
"$build/tools/appicon/glimmer_appicon" "$build/data/generated/resources/logo.tga" "$tmp/icon.png"
cmp -s "$icon" "$tmp/icon.png" || fail "the icon differs when made again"
grep -qxF "Exec=\"$prefix/bin/glimmerfen\"" "$prefix/share/applications/glimmerfen.desktop" ||
  fail "Exec line: $(grep ^Exec "$prefix/share/applications/glimmerfen.desktop")"
# The manual page formats without a warning and carries the README's letters.
warnings=$(zcat "$prefix/share/man/man1/glimmerfen.1.gz" | LC_ALL=C.UTF-8 groff -man -ww -z -K utf-8 2>&1)
[ -z "$warnings" ] || fail "manual page: $warnings"
# Wide and with blanks collapsed, so that no phrase is broken by line filling.
page=$(zcat "$prefix/share/man/man1/glimmerfen.1.gz" | LC_ALL=C.UTF-8 MANWIDTH=1000 man -l - 2>/dev/null | tr -s " \n" "  ")
for text in "steps to run, by results line" "multisample count" "Print the run directory" "$prefix/share/glimmerfen"; do
  grep -qF -- "$text" <<<"$page" || fail "manual page lacks: $text"
done
chmod -R a-w "$prefix"

# First user: a private home, XDG_DATA_HOME elsewhere, started from a third place.
home="$tmp/home"; data="$tmp/xdg data"; elsewhere="$tmp/elsewhere"
mkdir -p "$home" "$elsewhere" "$tmp/tmpdir"
run() {
  (cd "$elsewhere" && env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR HOME="$home" XDG_DATA_HOME="$data" \
     XDG_CACHE_HOME="$home/.cache" TMPDIR="$tmp/tmpdir" GLIMMER_WSI=headless LIBGL_ALWAYS_SOFTWARE=1 \
     "$prefix/bin/glimmerfen" "$@")
}
[ "$(run --where)" = "$data/glimmerfen" ] || fail "--where: $(run --where)"
[ ! -e "$data" ] || fail "--where created the run directory"

results="$data/glimmerfen/glimmerfen_results.txt"
run s0 p0 x640 y480 l2 >"$tmp/run1.out" 2>&1 || { cat "$tmp/run1.out"; fail "first run"; }
[ -f "$results" ] || { cat "$tmp/run1.out"; fail "no $results"; }
[ "$(count "Glimmerfen v2.1 - DirectX 9 HLSL Pixel Shader Benchmark" "$results")" = 1 ] || fail "first block"
grep -Eq "shader  2 \( *[^)]+ -   ps_2_0\):	 *[0-9]+ fps" "$results" || fail "no shader 2 line in $(cat "$results")"
[ -f "$data/glimmerfen/glimmerfen_results.csv" ] || fail "no CSV results"
[ "$(stat -c %a "$data/glimmerfen")" = 700 ] || fail "run directory mode $(stat -c %a "$data/glimmerfen")"
[ "$(readlink "$data/glimmerfen/data.dat")" = "$prefix/share/glimmerfen/data.dat" ] || fail "data.dat link"

run s0 p0 x640 y480 l2 >"$tmp/run2.out" 2>&1 || { cat "$tmp/run2.out"; fail "second run"; }
[ "$(count "Glimmerfen v2.1 - DirectX 9 HLSL Pixel Shader Benchmark" "$results")" = 2 ] || fail "second run did not append"

# Nothing but the run directory and the cache was written.
[ -z "$(ls -A "$elsewhere")" ] || fail "written in the working directory: $(ls -A "$elsewhere")"
for entry in "$home"/* "$home"/.[!.]*; do
  [ -e "$entry" ] || continue
  case "$(basename "$entry")" in
    .cache) ;;
    *) fail "written in the home directory: $entry" ;;
  esac
done

# Every argument reaches the program as given ("--where" too, when not alone):
# the program logs its command line first thing.
run --where S9 >/dev/null 2>&1 || true
grep -qxF "cl: glimmerfen --where s9" "$data/glimmerfen/debug.log" || fail "arguments: $(head -1 "$data/glimmerfen/debug.log")"

# A run directory that is a planted link is refused, and nothing is written through it.
mkdir -p "$tmp/planted" "$tmp/victim"
ln -s "$tmp/victim" "$tmp/planted/glimmerfen"
status=0
(cd "$elsewhere" && HOME="$home" XDG_DATA_HOME="$tmp/planted" "$prefix/bin/glimmerfen" s0 p0 x640 y480 l2) \
  >"$tmp/planted.out" 2>&1 || status=$?
[ "$status" = 2 ] || fail "planted link: status $status"
grep -q "symbolic link" "$tmp/planted.out" || fail "planted link: $(cat "$tmp/planted.out")"
[ -z "$(ls -A "$tmp/victim")" ] || fail "written through a planted link"

# The launcher replaces itself with the program: the process it started is the program.
env -C "$elsewhere" -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR HOME="$home" XDG_DATA_HOME="$data" \
  XDG_CACHE_HOME="$home/.cache" TMPDIR="$tmp/tmpdir" GLIMMER_WSI=headless LIBGL_ALWAYS_SOFTWARE=1 \
  "$prefix/bin/glimmerfen" s0 p0 x640 y480 >/dev/null 2>&1 &
pid=$!
for _ in $(seq 100); do
  [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$prefix/lib/glimmerfen/glimmerfen" ] && break
  sleep 0.1
done
exe=$(readlink "/proc/$pid/exe" 2>/dev/null || true)
kill -KILL "$pid" 2>/dev/null || true
{ wait "$pid"; } 2>/dev/null || true
[ "$exe" = "$prefix/lib/glimmerfen/glimmerfen" ] || fail "launcher did not exec the program (exe: $exe)"

# A second user, unprivileged: their own run directory under their own home,
# their own results; a read-only run directory is refused by the program, with
# the same status as the program started there directly.
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
  other="$tmp/other"
  mkdir -p "$other"
  chown 65534:65534 "$other"
  as_other() {
    (cd "$elsewhere" && setpriv --reuid=65534 --regid=65534 --clear-groups \
       env -i PATH="$PATH" HOME="$other" TMPDIR="$other" GLIMMER_WSI=headless LIBGL_ALWAYS_SOFTWARE=1 "$@")
  }
  as_other "$prefix/bin/glimmerfen" s0 p0 x640 y480 l2 >"$tmp/other.out" 2>&1 || { cat "$tmp/other.out"; fail "second user's run"; }
  theirs="$other/.local/share/glimmerfen/glimmerfen_results.txt"
  [ "$(count "Glimmerfen v2.1 - DirectX 9 HLSL Pixel Shader Benchmark" "$theirs")" = 1 ] || fail "second user's results"
  [ "$(stat -c %u "$theirs")" = 65534 ] || fail "second user's results belong to $(stat -c %u "$theirs")"
  [ "$(count "Glimmerfen v2.1 - DirectX 9 HLSL Pixel Shader Benchmark" "$results")" = 2 ] || fail "first user's results changed"

  chmod 500 "$other/.local/share/glimmerfen"
  launched=0; as_other "$prefix/bin/glimmerfen" s0 p0 x640 y480 l2 >"$tmp/ro.out" 2>&1 || launched=$?
  direct=0
  (cd "$other/.local/share/glimmerfen" && setpriv --reuid=65534 --regid=65534 --clear-groups \
     env -i PATH="$PATH" HOME="$other" TMPDIR="$other" GLIMMER_WSI=headless LIBGL_ALWAYS_SOFTWARE=1 \
     "$prefix/lib/glimmerfen/glimmerfen" s0 p0 x640 y480 l2) >"$tmp/direct.out" 2>&1 || direct=$?
  grep -q "requires write access" "$tmp/ro.out" || { cat "$tmp/ro.out"; fail "read-only run directory not refused"; }
  [ "$launched" = "$direct" ] || fail "exit status $launched through the launcher, $direct directly"
  [ "$launched" = 2 ] || fail "a refused start gave exit status $launched, not 2"
else
  echo "second-user checks skipped: they need root and setpriv"
fi
echo "PASS"
