#!/bin/sh
# The long interruption run: the tracker killed hard KILLS times (default 500)
# at seeded random moments over a node of a few hundred messages, each kill
# checked as the suite's bounded run checks it (tests/integration/
# interruption_test.cpp).
#
#   tests/killrun.sh BUILD-DIR [KILLS] [SEED]
set -eu
build=$1
export PELORIN_KILLS="${2:-500}"
export PELORIN_KILL_SEED="${3:-$(date +%s)}"
echo "seed $PELORIN_KILL_SEED"
exec "$build/tests/integration_tests" --gtest_filter='Interruption.*'
