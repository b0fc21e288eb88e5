#!/usr/bin/env bash
# Checks a quennet.dll's export and import tables:
#   - the exported names equal the checked-in list;
#   - each name given as "ALIAS=TARGET" in the list is exported at the same address as TARGET
#     (the names a Microsoft-built program links against, at their g++ twins);
#   - the DLL imports only DLLs that every Windows system has.
# usage: check_dll_exports.sh <objdump> <quennet.dll> <expected-list>
set -euo pipefail
objdump=$1 dll=$2 list=$3
table=$("$objdump" -p "$dll")

# "[   n] +base[ m] RVA Export RVA" in the address table; "[   n] name" in the name table,
# where n indexes the address table.
declare -A address name_of
while read -r index rva; do address[$index]=$rva; done < <(
  echo "$table" | sed -n '/^Export Address Table/,/^$/p' | sed -nE 's/^\s*\[\s*([0-9]+)\] \+base\[\s*[0-9]+\] ([0-9a-f]+) Export RVA/\1 \2/p')
declare -A index_of
while read -r index symbol; do index_of[$symbol]=$index; done < <(
  echo "$table" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -nE 's/^\s*\[\s*([0-9]+)\] (.+)$/\1 \2/p')

failed=0
expected=$(sed -E 's/=.*//' "$list" | sort)
actual=$(printf '%s\n' "${!index_of[@]}" | sort)
if [ "$expected" != "$actual" ]; then
  echo "exported names differ from $list (< expected, > exported):"
  diff <(echo "$expected") <(echo "$actual") || true
  failed=1
fi

while IFS='=' read -r alias target; do
  [ -n "$target" ] || continue
  a=${address[${index_of[$alias]:-x}]:-none} t=${address[${index_of[$target]:-x}]:-none}
  if [ "$a" = none ] || [ "$a" != "$t" ]; then
    echo "$alias is at $a, $target at $t: they must be one function"
    failed=1
  fi
done < "$list"

system_dlls='^(KERNEL32|msvcrt|WS2_32|USER32|GDI32|COMCTL32|ADVAPI32)\.dll$'
while read -r imported; do
  if ! [[ $imported =~ $system_dlls ]]; then
    echo "imports $imported, which a user's machine need not have"
    failed=1
  fi
done < <(echo "$table" | sed -nE 's/^\s*DLL Name: (.+)$/\1/p')

[ $failed -eq 0 ] && echo "$(echo "$actual" | wc -l) exports as listed, system imports only"
exit $failed
