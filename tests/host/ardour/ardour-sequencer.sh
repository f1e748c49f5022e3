#!/usr/bin/env bash
# Kestrel's sequencer on the host clock in a headless Ardour session (Dummy backend): the
# exported notes must fall on the beat grid. ardour-sequencer.sh <Kestrel.vst3> <ardour_seq_check>
set -u
bundle=$1
checker=$2
here=$(cd "$(dirname "$0")" && pwd)
scanner=/usr/lib/ardour7/ardour-vst3-scanner
if ! command -v ardour7-lua >/dev/null || [ ! -x "$scanner" ]; then
  echo "SKIP: ardour7-lua or $scanner not installed"
  exit 77
fi
[ -d "$bundle" ] || { echo "FAIL: no bundle at $bundle"; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home" "$tmp/config/ardour7/export" "$tmp/cache" "$tmp/music" "$tmp/vst3" "$tmp/export"
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache" XDG_MUSIC_DIR="$tmp/music"
export VST3_PATH="$tmp/vst3"
cp -a "$bundle" "$tmp/vst3/"
copy="$tmp/vst3/$(basename "$bundle")"
# The scanner's cache ignores a module written within the current second.
find "$copy" -exec touch -d '-2 minutes' {} +

# The start-up bank, named in the configuration file that the instance in Ardour reads.
"$checker" bank "$tmp/music/sequence.fxb" || exit 1

if [ -n "${KESTREL_SCAN_PRELOAD:-}" ]; then
  export LD_PRELOAD="$KESTREL_SCAN_PRELOAD" ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0
fi
LD_LIBRARY_PATH=/usr/lib/ardour7${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH} \
  timeout -k 5 30 "$scanner" -f "$copy" >"$tmp/scan.txt" 2>&1
grep -q "Found Plugin: Kestrel" "$tmp/scan.txt" || { cat "$tmp/scan.txt"; echo "FAIL: the scanner did not find Kestrel"; exit 1; }

# Ardour's own 32-bit float WAV format, under a preset of ours.
preset=4b657374-7265-6c20-7365-7175656e6365
cat >"$tmp/config/ardour7/export/kestrel-seq.preset" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="$preset" name="Kestrel sequencer WAV">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
  <ExportFilename>
    <Folder relative="0" path="$tmp/export"/>
    <Field name="label" enabled="0"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="1"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
XML

export KESTREL_SESSION_DIR="$tmp/session" KESTREL_EXPORT_DIR="$tmp/export" KESTREL_EXPORT_SECONDS=2.5 \
       KESTREL_PRESET="$preset"
(cd "$tmp" && timeout -k 5 60 ardour7-lua "$here/sequencer-session.lua") >"$tmp/ardour.txt" 2>&1
status=$?
grep -v "Ignored format" "$tmp/ardour.txt"
[ $status -eq 0 ] || { echo "FAIL: ardour7-lua ended with status $status"; exit 1; }
grep -q "KESTREL-EXPORT-OK" "$tmp/ardour.txt" || { echo "FAIL: the session did not export"; exit 1; }
wav=$(find "$tmp/export" -name '*.wav' | head -n 1)
[ -n "$wav" ] || { echo "FAIL: no exported WAV"; exit 1; }
"$checker" check "$wav"
