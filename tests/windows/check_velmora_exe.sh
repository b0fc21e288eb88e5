#!/usr/bin/env bash
# Checks what velmora.exe needs to start on a plain Windows machine: DLLs of the system and
# quennet.dll only (the compiler's runtime is linked in), every name it imports from quennet.dll
# exported there, and a manifest asking for common controls 6 and DPI awareness.
# usage: check_velmora_exe.sh <objdump> <velmora.exe> <quennet.dll>
set -euo pipefail
objdump=$1 program=$2 dll=$3
here="$(cd "$(dirname "$0")" && pwd)"

allowed="comctl32.dll gdi32.dll kernel32.dll msvcrt.dll user32.dll ws2_32.dll quennet.dll"
status=0
for name in $("$objdump" -p "$program" | sed -nE 's/^\s*DLL Name: (.+)$/\1/p' | tr 'A-Z' 'a-z'); do
  case " $allowed " in
    *" $name "*) ;;
    *) echo "$program imports $name, which a Windows machine does not have"; status=1 ;;
  esac
done
bash "$here/check_imports_resolve.sh" "$objdump" "$program" "$dll" >/dev/null || status=1
for wanted in 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' '<dpiAware' '<dpiAwareness'; do
  grep -aqF "$wanted" "$program" || { echo "the manifest lacks $wanted"; status=1; }
done
[ $status -eq 0 ] && echo "$program: system DLLs and quennet.dll only, manifest in place"
exit $status
