#!/usr/bin/env bash
# Counts the system calls per exchange on the calling thread. The driver runs COUNT and then
# 2 x COUNT exchanges under `strace -c` (the main thread only: the simulator's threads are not
# followed); the difference, divided by COUNT, leaves out starting, connecting and exiting.
# Prints the total per exchange, then each call's share, e.g. "4.00 poll 1.00 ppoll 1.00 ...".
#
#   bench/syscalls.sh DRIVER tcp|bare|library-on-bare COUNT
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 DRIVER tcp|bare|library-on-bare COUNT" >&2
  exit 2
fi
driver=$1 mode=$2 count=$3

# A container may forbid ptrace: then there is nothing to count, which is not a failure.
if ! strace -o /dev/null true 2>/dev/null; then
  echo "strace cannot trace a process here (ptrace not permitted): not counted"
  exit 77
fi

work=$(mktemp -d /tmp/quennet-strace-XXXXXX)
trap 'rm -rf "$work"' EXIT

for run in 1 2; do
  strace -c -o "$work/count$run" "$driver" "$mode" $((count * run)) >"$work/driver$run"
done

# strace -c's table: calls in the 4th column, the call's name in the last; the errors column
# may be empty, so the name is taken from the end.
awk -v count="$count" '
  FNR == 1 { run++ }
  $1 ~ /^[0-9.]+$/ && NF >= 5 && $NF != "total" { calls[$NF, run] = $4; names[$NF] = 1 }
  END {
    line = ""
    for (name in names) {
      per = (calls[name, 2] - calls[name, 1]) / count
      if (per < 0.005) continue
      total += per
      line = line sprintf(" %s %.2f", name, per)
    }
    printf "%.2f%s\n", total, line
  }' "$work/count1" "$work/count2"
