#!/bin/sh
# Installs the build directory into a scratch prefix, builds its .deb with
# cpack, checks its control data and contents with dpkg-deb, runs lintian on
# it (no error, no warning), follows the installed README's links and runs
# the programs unpacked into a scratch root, and runs its postinst against
# stand-ins of the system commands.
#   deb_test.sh BUILD_DIR
set -eu
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "deb_test: $*"; exit 1; }

# cmake --install: the programs, man pages and docs under the usual prefixes.
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "cmake --install failed"; }
for path in bin/pelorun bin/pelocfg bin/pelondx bin/pelodump share/man/man1/pelorun.1.gz \
    share/doc/pelorin/docs/scripts.md share/doc/pelorin/examples/pelorin.timer; do
    [ -f "$work/prefix/$path" ] || fail "cmake --install put no $path"
done
# The examples name the programs where this install put them.
for example in pelorin.cron pelorin.service; do
    grep -q "[= ]$work/prefix/bin/pelorun " "$work/prefix/share/doc/pelorin/examples/$example" ||
        fail "installed $example does not run $work/prefix/bin/pelorun"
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
    ./usr/share/man/man1/pelorun.1.gz ./usr/share/man/man1/pelocfg.1.gz \
    ./usr/share/man/man1/pelondx.1.gz ./usr/share/man/man1/pelodump.1.gz \
    ./usr/share/man/man5/pelorin-scripts.5.gz ./usr/share/man/man5/pelorin.toml.5.gz \
    ./usr/share/doc/pelorin/README.md ./usr/share/doc/pelorin/copyright \
    ./usr/share/doc/pelorin/changelog.gz ./usr/share/doc/pelorin/docs/scripts.md \
    ./usr/share/doc/pelorin/docs/configuration.md ./usr/share/doc/pelorin/docs/formats.md \
    ./usr/share/doc/pelorin/examples/pelorin.service ./usr/share/doc/pelorin/examples/pelorin.timer \
    ./usr/share/doc/pelorin/examples/pelorin.cron ./usr/share/doc/pelorin/examples/pelorin.logrotate \
    ./usr/share/doc/pelorin/examples/node/pelorin.toml; do
    printf '%s\n' "$contents" | grep -qx "$path" || fail "$path not in the package"
done
if printf '%s\n' "$contents" | grep -q '_test\|/fuzz_\|mkdemo\|gencorpus'; then
    fail "test or build tools in the package"
fi

lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
    { cat "$work/lintian.log"; fail "lintian found errors or warnings"; }
if grep -q '^[EW]: ' "$work/lintian.log"; then
    cat "$work/lintian.log"
    fail "lintian found errors or warnings"
fi

root="$work/root"
dpkg-deb -x "$deb" "$root"
# Neither test seam (faults, fixed clock) is in an installed program.
for program in pelorun pelocfg pelondx pelodump; do
    ! grep -q 'PELORIN_FAULTS\|PELORIN_NOW' "$root/usr/bin/$program" ||
        fail "$program has the test seams built in"
done
doc="$root/usr/share/doc/pelorin"
links=$(grep -o '](\([^)]*\))' "$doc/README.md" | sed 's/^](//; s/)$//' | grep -v '^[a-z]*:' || true)
[ -n "$links" ] || fail "no relative links in the installed README"
for link in $links; do
    [ -f "$doc/$link" ] || fail "installed README links to $link, which is not installed"
done
for example in pelorin.cron pelorin.service; do
    grep -q '[= ]/usr/bin/pelorun ' "$doc/examples/$example" ||
        fail "packaged $example does not run /usr/bin/pelorun"
done
grep -q '^User=ftn$' "$doc/examples/pelorin.service" || fail "pelorin.service does not run as ftn"
grep -q '^30 3 \* \* \* ftn ' "$doc/examples/pelorin.cron" || fail "pelorin.cron does not run as ftn"
version=$(cd "$work" && "$root/usr/bin/pelorun" --version)
[ "$version" = "Pelorin 3.07/386 - netmail tracker for FidoNet nodes" ] ||
    fail "installed pelorun --version printed '$version'"
"$root/usr/bin/pelocfg" --version >/dev/null || fail "installed pelocfg --version failed"
"$root/usr/bin/pelondx" --version >/dev/null || fail "installed pelondx --version failed"
"$root/usr/bin/pelodump" --version >/dev/null || fail "installed pelodump --version failed"
# The logrotate example, pointed at a scratch log (and without its su line,
# which needs root and the user ftn): a forced rotation leaves no log behind,
# the old one rotated aside; the tracker creates the next on its next line.
logs="$work/logs"
mkdir "$logs"
echo "- 25 Dec 03:30:00 PLRN run" >"$logs/pelorin.log"
sed -e "s|/var/lib/pelorin/pelorin.log|$logs/pelorin.log|" -e '/^[[:space:]]*su /d' \
    "$doc/examples/pelorin.logrotate" >"$work/logrotate.conf"
logrotate --state "$work/logrotate.state" --force "$work/logrotate.conf" ||
    fail "logrotate refused the example"
[ -f "$logs/pelorin.log.1" ] && [ ! -e "$logs/pelorin.log" ] ||
    fail "logrotate did not rotate: $(ls "$logs")"

# The postinst on a system without the user ftn: it creates it as binkd's
# package does and the node directory owned by it; where ftn exists, only
# the directory. The system commands are stand-ins that log their arguments.
dpkg-deb -e "$deb" "$work/control"
stubs="$work/stubs"
mkdir "$stubs"
for command in id adduser chsh install; do
    printf '#!/bin/sh\necho "%s $*" >>"%s/calls"\n[ %s != id ] || [ -f "%s/ftn-exists" ]\n' \
        "$command" "$work" "$command" "$work" >"$stubs/$command"
    chmod +x "$stubs/$command"
done
# (A /var/lib/pelorin of this machine is left alone, as on an upgrade.)
make_dir="install -d -m 0750 -o ftn -g ftn /var/lib/pelorin"
[ -d /var/lib/pelorin ] && make_dir=""
PATH="$stubs:$PATH" sh "$work/control/postinst" configure || fail "postinst failed"
expected=$(printf '%s\n' "id ftn" \
    "adduser --system --home /var/spool/ftn --uid 64000 --group --disabled-password --gecos Fidonet ftn" \
    "chsh -s /bin/bash ftn" "$make_dir")
[ "$(cat "$work/calls")" = "$expected" ] || fail "postinst without ftn ran: $(cat "$work/calls")"
rm "$work/calls"
touch "$work/ftn-exists"
PATH="$stubs:$PATH" sh "$work/control/postinst" configure || fail "postinst failed"
[ "$(cat "$work/calls")" = "$(printf '%s\n' "id ftn" "$make_dir")" ] ||
    fail "postinst with ftn ran: $(cat "$work/calls")"
echo "deb_test: $(basename "$deb") sound"
