#!/bin/sh
# Every man page renders without a warning of man, groff or tbl, and has its
# NAME, SYNOPSIS and EXIT STATUS sections.
#   man_test.sh SOURCE_DIR
set -eu
status=0
for page in "$1"/docs/man/*.1; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
        echo "$page: $warnings"
        status=1
    fi
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$page" 2>/dev/null)
    for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" "SEE ALSO"; do
        if ! printf '%s\n' "$text" | grep -qx "$section"; then
            echo "$page: no $section section"
            status=1
        fi
    done
done
exit $status
