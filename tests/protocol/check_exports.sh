#!/usr/bin/env bash
# Compares the dynamic symbols a shared library defines with the documented list.
# usage: check_exports.sh <library> <expected-list>
set -euo pipefail
actual=$(nm -D --defined-only "$1" | awk '$2 ~ /^[TDBRVW]$/ { print $3 }' | c++filt | sort)
expected=$(sort "$2")
if [ "$actual" != "$expected" ]; then
  echo "exported symbols differ from $2 (< expected, > exported):"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
echo "$(echo "$actual" | wc -l) exports, as documented"
