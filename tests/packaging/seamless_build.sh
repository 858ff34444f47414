#!/bin/sh
# Configures and builds without the test seams, the way a build to install is
# made (no tests then), beside the test build; deb_test.sh then installs and
# packages that build.
#   seamless_build.sh SOURCE_DIR BUILD_DIR CXX_COMPILER BUILD_TYPE WERROR CXX_FLAGS
set -eu
mkdir -p "$2"
cmake -S "$1" -B "$2" -G Ninja -DCMAKE_CXX_COMPILER="$3" -DCMAKE_BUILD_TYPE="$4" \
    -DPELORIN_WERROR="$5" -DCMAKE_CXX_FLAGS="$6" -DPELORIN_FAULT_SEAM=OFF >"$2/configure.log" 2>&1 ||
    { cat "$2/configure.log"; exit 1; }
cmake --build "$2"
