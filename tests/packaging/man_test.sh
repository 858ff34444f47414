#!/bin/sh
# Every man page renders without a warning of man, groff or tbl, and has its
# sections: NAME, SYNOPSIS, DESCRIPTION and SEE ALSO, and EXIT STATUS for the
# programs of section 1.
#   man_test.sh SOURCE_DIR
set -eu
status=0
for page in "$1"/docs/man/*.[15]; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
        echo "$page: $warnings"
        status=1
    fi
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$page" 2>/dev/null)
    sections="NAME SYNOPSIS DESCRIPTION SEE_ALSO"
    case "$page" in *.1) sections="$sections EXIT_STATUS" ;; esac
    for section in $sections; do
        section=$(printf '%s' "$section" | tr _ ' ')
        if ! printf '%s\n' "$text" | grep -qx "$section"; then
            echo "$page: no $section section"
            status=1
        fi
    done
done
exit $status
