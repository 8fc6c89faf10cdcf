#!/usr/bin/env bash
# Regenerates the reference pictures in data/references/ from a picture-quality
# run on the reference configuration: 1024 x 768, X8R8G8B8, frame-buffer-write
# gamma, headless Mesa llvmpipe. Use it only after a deliberate rendering
# change, and look at every picture before committing them.
#
#   scripts/make-references.sh [build-dir]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
run="$build/run"
tool="$build/tools/refpics/glimmer_refpics"
[ -x "$run/glimmerfen" ] && [ -x "$tool" ] || { echo "build first: make build" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$run"/. "$work"/
rm -f "$work"/pic_*.bmp "$work"/ref_*.bmp "$work"/mse.txt "$work"/glimmerfen_results.*
(cd "$work" && TMPDIR="$work" XDG_RUNTIME_DIR= GLIMMER_WSI=headless LIBGL_ALWAYS_SOFTWARE=1 \
  ./glimmerfen s0 p0 x1024 y768 r1 g1)

mkdir -p "$root/data/references"
for n in $(seq 2 17) $(seq 19 26); do
  if [ -f "$work/pic_$n.bmp" ]; then
    "$tool" to-png "$work/pic_$n.bmp" "$root/data/references/ref_$n.png"
  else
    echo "no picture for step $n (not supported on this device?)" >&2
  fi
done
echo "references written to $root/data/references; look at them before committing"
