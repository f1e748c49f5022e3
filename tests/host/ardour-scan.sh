#!/usr/bin/env bash
# Scans a bundle with Debian's Ardour VST 3 scanner in an isolated home; passes when the
# scanner reports the expected plug-in. ardour-scan.sh <bundle.vst3> <plug-in name>
set -u
bundle=$1
name=$2
scanner=/usr/lib/ardour7/ardour-vst3-scanner
if [ ! -x "$scanner" ]; then
  echo "SKIP: $scanner not installed"
  exit 77
fi
if [ ! -d "$bundle" ]; then
  echo "FAIL: no bundle at $bundle"
  exit 1
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home" "$tmp/config" "$tmp/cache" "$tmp/vst3" "$tmp/music"
cp -a "$bundle" "$tmp/vst3/"
copy="$tmp/vst3/$(basename "$bundle")"
# The scanner's cache ignores a module written within the current second.
find "$copy" -exec touch -d '-2 minutes' {} +

export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache" XDG_MUSIC_DIR="$tmp/music"
export VST3_PATH="$tmp/vst3"
export LD_LIBRARY_PATH=/usr/lib/ardour7${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
# A sanitised build of the module needs its run-time loaded first in a host built without.
if [ -n "${KESTREL_SCAN_PRELOAD:-}" ]; then
  export LD_PRELOAD="$KESTREL_SCAN_PRELOAD" ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0
fi
# The exit code is not reliable; the report is. A sanitised scanner may hang on its way
# out after reporting, so it is stopped once its cache is written.
"$scanner" -v -f "$copy" >"$tmp/out.txt" 2>&1 &
pid=$!
for _ in $(seq 600); do
  kill -0 "$pid" 2>/dev/null || break
  grep -q "Saved VST3 plugin cache" "$tmp/out.txt" && sleep 1 && break
  sleep 0.1
done
kill -9 "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
out=$(cat "$tmp/out.txt")
echo "$out"
if grep -q "Found Plugin: $name" <<<"$out"; then
  exit 0
fi
echo "FAIL: scanner did not report \"Found Plugin: $name\""
exit 1
