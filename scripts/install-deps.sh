#!/bin/sh
# Installs the Debian packages the project builds, tests and benchmarks with.
# Packages already installed are skipped; apt-get runs through sudo when not root.
set -e
PKGS="strace build-essential cmake ninja-build ccache clang clang-format clang-tidy libclang-rt-14-dev libgtest-dev libgmock-dev \
libfinal-dev libgpm-dev libtomlplusplus-dev tmux pkg-config crashmail binkd jamnntpd \
man-db dpkg-dev lintian logrotate nlohmann-json3-dev"
missing=""
for p in $PKGS; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
echo "Installing:$missing"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
