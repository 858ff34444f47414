#!/bin/sh
# Installs the build directory into a scratch prefix, builds its .deb with
# cpack, checks its control data and contents with dpkg-deb, and runs the
# programs unpacked into a scratch root.
#   deb_test.sh BUILD_DIR
set -eu
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "deb_test: $*"; exit 1; }

# cmake --install: the programs, man pages and docs under the usual prefixes.
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "cmake --install failed"; }
for path in bin/pelorun bin/pelocfg bin/pelondx bin/pelodump share/man/man1/pelorun.1 \
    share/doc/pelorin/scripts.md share/doc/pelorin/examples/pelorin.timer; do
    [ -f "$work/prefix/$path" ] || fail "cmake --install put no $path"
done

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(ls "$work"/out/pelorin_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no pelorin_*.deb in $work/out"

info=$(dpkg-deb -I "$deb")
for field in "Package: pelorin" "Version: 3.07" "Architecture: amd64" "Section: net"; do
    printf '%s\n' "$info" | grep -q "^ $field\$" || fail "control field '$field' missing"
done
depends=$(dpkg-deb -f "$deb" Depends)
for dep in libc6 libstdc++6 libfinal0 libtomlplusplus3; do
    printf '%s\n' "$depends" | tr ',' '\n' | grep -q "^ *$dep\( \|$\)" ||
        fail "Depends lacks $dep: $depends"
done

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/bin/pelorun ./usr/bin/pelocfg ./usr/bin/pelondx ./usr/bin/pelodump \
    ./usr/share/man/man1/pelorun.1 ./usr/share/man/man1/pelocfg.1 \
    ./usr/share/man/man1/pelondx.1 ./usr/share/man/man1/pelodump.1 \
    ./usr/share/doc/pelorin/README.md ./usr/share/doc/pelorin/scripts.md \
    ./usr/share/doc/pelorin/configuration.md ./usr/share/doc/pelorin/formats.md \
    ./usr/share/doc/pelorin/examples/pelorin.service ./usr/share/doc/pelorin/examples/pelorin.timer \
    ./usr/share/doc/pelorin/examples/pelorin.cron \
    ./usr/share/doc/pelorin/examples/node/pelorin.toml; do
    printf '%s\n' "$contents" | grep -qx "$path" || fail "$path not in the package"
done
if printf '%s\n' "$contents" | grep -q '_test\|/fuzz_\|mkdemo\|gencorpus'; then
    fail "test or build tools in the package"
fi

root="$work/root"
dpkg-deb -x "$deb" "$root"
version=$(cd "$work" && "$root/usr/bin/pelorun" --version)
[ "$version" = "Pelorin 3.07/386 - netmail tracker for FidoNet nodes" ] ||
    fail "installed pelorun --version printed '$version'"
"$root/usr/bin/pelocfg" --version >/dev/null || fail "installed pelocfg --version failed"
"$root/usr/bin/pelondx" --version >/dev/null || fail "installed pelondx --version failed"
"$root/usr/bin/pelodump" --version >/dev/null || fail "installed pelodump --version failed"
echo "deb_test: $(basename "$deb") sound"
