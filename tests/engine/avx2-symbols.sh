#!/usr/bin/env bash
# The unit built for AVX2 may define no inline or template function that other units share:
# the linker could pick its AVX2 copy for code that must run on processors without AVX2.
# (The reference to the exception-handling personality that every unit carries is data.)
# Arguments: the engine library's object files.
set -euo pipefail
for object in "$@"; do
  case "$object" in *.avx2.cpp.o) ;; *) continue ;; esac
  shared=$(nm -C --defined-only "$object" | awk '$2 ~ /^[WVui]$/ && $3 !~ /^DW\.ref\./' || true)
  if [ -n "$shared" ]; then
    echo "$object defines functions that other units may share:" >&2
    echo "$shared" >&2
    exit 1
  fi
  found=1
done
[ "${found:-}" = 1 ] || { echo "no AVX2 unit among the objects" >&2; exit 1; }
echo "the AVX2 unit shares no function"
