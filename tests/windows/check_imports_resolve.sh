#!/usr/bin/env bash
# Checks that a program linked against an import library finds, in the DLL itself, every name
# it imports from it: the import library and the DLL describe the same exports.
# usage: check_imports_resolve.sh <objdump> <program.exe> <quennet.dll>
set -euo pipefail
objdump=$1 program=$2 dll=$3
dll_name=$(basename "$dll")

# The names under "DLL Name: <dll>" in the program's import tables, up to the next blank line.
imported=$("$objdump" -p "$program" | awk -v dll="$dll_name" '
  /DLL Name:/ { inside = ($3 == dll); next }
  inside && /^$/ { inside = 0 }
  inside && $1 ~ /^[0-9a-f]+$/ && NF >= 3 { print $3 }' | sort)
exported=$("$objdump" -p "$dll" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -nE 's/^\s*\[\s*[0-9]+\] (.+)$/\1/p' | sort)

if [ -z "$imported" ]; then
  echo "$program imports nothing from $dll_name"
  exit 1
fi
missing=$(comm -23 <(echo "$imported") <(echo "$exported"))
if [ -n "$missing" ]; then
  echo "$program imports from $dll_name what it does not export:"
  echo "$missing"
  exit 1
fi
echo "$(echo "$imported" | wc -l) imports from $dll_name, all exported:"
echo "$imported"
