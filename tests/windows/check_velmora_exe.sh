#!/usr/bin/env bash
# Checks what velmora.exe needs to start on a plain Windows machine: DLLs of the system and
# quennet.dll only (check_exe_imports.sh), and a manifest asking for common controls 6 and DPI
# awareness.
# usage: check_velmora_exe.sh <objdump> <velmora.exe> <quennet.dll>
set -euo pipefail
objdump=$1 program=$2 dll=$3
here="$(cd "$(dirname "$0")" && pwd)"

status=0
bash "$here/check_exe_imports.sh" "$objdump" "$program" "$dll" \
  comctl32.dll gdi32.dll kernel32.dll msvcrt.dll user32.dll ws2_32.dll || status=1
for wanted in 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' '<dpiAware' '<dpiAwareness'; do
  grep -aqF "$wanted" "$program" || { echo "the manifest lacks $wanted"; status=1; }
done
[ $status -eq 0 ] && echo "$program: system DLLs and quennet.dll only, manifest in place"
exit $status
