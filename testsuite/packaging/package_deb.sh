#!/usr/bin/env bash
# The Debian package builds from the build tree (what make package runs) and
# holds the launcher, the program, the data, the desktop entry, the icon and
# the manual page, all owned by root, with its shared-library dependencies.
#   package_deb.sh <build-dir>
set -euo pipefail
build=$(cd "$1" && pwd)

fail() { echo "FAIL: $*" >&2; exit 1; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; fail "cpack"; }
debs=("$out"/glimmerfen_*.deb)
[ -f "${debs[0]}" ] || { cat "$out/cpack.log"; fail "no glimmerfen_*.deb"; }
deb=${debs[0]}

contents=$(dpkg-deb --contents "$deb")
for path in ./usr/bin/glimmerfen ./usr/lib/glimmerfen/glimmerfen ./usr/share/glimmerfen/data.dat \
            ./usr/share/glimmerfen/hlsl_diffuse.fx ./usr/share/glimmerfen/ref_2.bmp ./usr/share/glimmerfen/README.md \
            ./usr/share/applications/glimmerfen.desktop ./usr/share/icons/hicolor/256x256/apps/glimmerfen.png \
            ./usr/share/man/man1/glimmerfen.1.gz; do
  grep -qE " $path\$" <<<"$contents" || { echo "$contents"; fail "missing $path"; }
done
# Root owns everything; nothing is writable by others.
awk '{ if ($2 != "root/root") bad = bad $0 "\n" } END { printf "%s", bad }' <<<"$contents" | grep . && fail "not owned by root"
awk '{ if (substr($1, 9, 1) == "w") bad = bad $0 "\n" } END { printf "%s", bad }' <<<"$contents" | grep . && fail "writable by others"

depends=$(dpkg-deb --field "$deb" Depends)
for dep in libc6 libsdl2-2.0-0 libstdc++6 libgl1-mesa-dri libegl-mesa0; do
  grep -q "$dep" <<<"$depends" || fail "Depends lacks $dep: $depends"
done

# The desktop entry names the installed launcher.
mkdir "$out/x"
dpkg-deb --extract "$deb" "$out/x"
grep -qx 'Exec="/usr/bin/glimmerfen"' "$out/x/usr/share/applications/glimmerfen.desktop" || fail "Exec line"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$out/x/usr/share/applications/glimmerfen.desktop" || fail "desktop entry"
fi
file "$out/x/usr/lib/glimmerfen/glimmerfen" | grep -q ", stripped" || fail "program not stripped"
echo "$(basename "$deb"): $(stat -c %s "$deb") bytes"
echo "PASS"
