#!/usr/bin/env bash
# Passes when a command exits with a failure of its own (not a crash) and says TEXT on its
# error output: refuses.sh TEXT COMMAND [ARGS...]
set -uo pipefail
text=$1; shift
err=$(mktemp)
trap 'rm -f "$err"' EXIT
"$@" >/dev/null 2>"$err"
status=$?
if [ "$status" -eq 0 ] || [ "$status" -gt 125 ]; then
  echo "expected a refusal from '$*', got exit status $status" >&2
  exit 1
fi
if ! grep -qF -- "$text" "$err"; then
  echo "'$*' did not say \"$text\"; it said:" >&2
  cat "$err" >&2
  exit 1
fi
