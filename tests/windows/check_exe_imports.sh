#!/usr/bin/env bash
# Checks what a program needs to start on a plain Windows machine: the named DLLs of the system
# and quennet.dll only (the compiler's runtime is linked in), and every name it imports from
# quennet.dll exported there.
# usage: check_exe_imports.sh <objdump> <program.exe> <quennet.dll> <system.dll>...
set -euo pipefail
objdump=$1 program=$2 dll=$3
shift 3
here="$(cd "$(dirname "$0")" && pwd)"

allowed="$* $(basename "$dll")"
status=0
for name in $("$objdump" -p "$program" | sed -nE 's/^\s*DLL Name: (.+)$/\1/p' | tr 'A-Z' 'a-z'); do
  case " $allowed " in
    *" $name "*) ;;
    *) echo "$program imports $name, which a Windows machine does not have"; status=1 ;;
  esac
done
bash "$here/check_imports_resolve.sh" "$objdump" "$program" "$dll" >/dev/null || status=1
[ $status -eq 0 ] && echo "$program: $allowed only"
exit $status
