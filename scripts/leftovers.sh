#!/usr/bin/env bash
# Usage: scripts/leftovers.sh MARK
# Lists the processes whose environment holds VOMELTA_TEST_RUN=MARK, which every process
# of a test run inherits, ends them and fails when there were any. Run it after the
# tests have ended; the processes given a moment to finish their exit first.
set -euo pipefail
mark=$1

# A process's initial environment: this script's own (and its tools') lack the mark
# when it is started with `env -u VOMELTA_TEST_RUN`.
marked() {
    grep -lzx "VOMELTA_TEST_RUN=$mark" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3 || true
}

left=$(marked)
for _ in $(seq 50); do
    [ -z "$left" ] && break
    sleep 0.1
    left=$(marked)
done

if [ -z "$left" ]; then
    echo "Processes left behind by the tests: none"
    exit 0
fi
echo "Processes left behind by the tests (now ended):"
for pid in $left; do
    echo "  $pid (parent $(awk '/^PPid:/ {print $2}' "/proc/$pid/status" 2>/dev/null)):" \
        "$(tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null)"
done
kill -TERM $left 2>/dev/null || true
sleep 1
kill -KILL $left 2>/dev/null || true
exit 1
