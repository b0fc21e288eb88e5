#!/usr/bin/env bash
# Counts the library's own instructions per exchange. The driver makes COUNT calls under
# callgrind, which collects only inside the exports the driver calls; of those, only the
# instructions in libquennet's object are summed, so libc, the kernel, the simulator and the
# sleep of the pause are left out. Prints the instructions per exchange, rounded.
#
#   bench/instructions.sh DRIVER tcp|pty|settings COUNT
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 DRIVER tcp|pty|settings COUNT" >&2
  exit 2
fi
driver=$1 mode=$2 count=$3

work=$(mktemp -d /tmp/quennet-callgrind-XXXXXX)
trap 'rm -rf "$work"' EXIT

if ! valgrind --tool=callgrind --log-file="$work/log" --callgrind-out-file="$work/out" \
    --collect-atstart=no --toggle-collect=Config_GetLocatorVersion \
    --toggle-collect=Parameter_GetReader --toggle-collect=Config_GetIntrnetAccess \
    "$driver" "$mode" "$count" >"$work/driver"; then
  cat "$work/log" >&2
  exit 1
fi
exchanges=$(awk '$1 == "exchanges" { print $2 }' "$work/driver")

# Callgrind's format: "ob=" names the object of the functions that follow, "cob=" the object
# of a call's target; either may bring a name in as "(id) name", later uses say "(id)". A cost
# line is a position and the count; the line after "calls=" is the inclusive cost of that
# call, already counted where it was spent. The sum over every object must come to the file's
# totals, or the format was not read right.
awk -v exchanges="$exchanges" '
  function object_named(spec,    id, name) {
    if (spec !~ /^\([0-9]+\)/) return spec
    id = substr(spec, 2, index(spec, ")") - 2)
    name = substr(spec, index(spec, ")") + 1)
    sub(/^ /, "", name)
    if (name != "") names[id] = name
    return names[id]
  }
  /^ob=/ { object = object_named(substr($0, 4)); next }
  /^cob=/ { object_named(substr($0, 5)); next }
  /^calls=/ { call_cost = 1; next }
  /^[0-9+*-]/ {
    if (call_cost) { call_cost = 0; next }
    all += $2
    if (object ~ /\/libquennet\.so[.0-9]*$/) library += $2
    next
  }
  /^totals:/ { totals = $2 }
  END {
    if (exchanges + 0 <= 0) { print "no exchanges were made" > "/dev/stderr"; exit 1 }
    if (all != totals) { printf "read %d of %d instructions\n", all, totals > "/dev/stderr"; exit 1 }
    if (library == 0) { print "no instructions in libquennet" > "/dev/stderr"; exit 1 }
    printf "%.0f\n", library / exchanges
  }' "$work/out"
