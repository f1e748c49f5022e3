# Shared by the Ardour cases (sourced): an isolated home, the bundle copied and scanned, an
# export preset, and headless runs of session.lua. Sets $tmp, $here and $copy.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
scanner=/usr/lib/ardour7/ardour-vst3-scanner

# ardour_setup BUNDLE: skips (77) without Ardour, fails without the bundle.
ardour_setup() {
  local bundle=$1
  if ! command -v ardour7-lua >/dev/null || [ ! -x "$scanner" ]; then
    echo "SKIP: ardour7-lua or $scanner not installed"
    exit 77
  fi
  [ -d "$bundle" ] || { echo "FAIL: no bundle at $bundle"; exit 1; }
  # A sanitised module needs its run-time preloaded into the host, and ardour7-lua does not
  # get as far as its first line that way (it hangs until the time-out).
  if [ -n "${KESTREL_SCAN_PRELOAD:-}" ]; then
    echo "SKIP: ardour7-lua does not start with the sanitizer run-time preloaded"
    exit 77
  fi

  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  mkdir -p "$tmp/home" "$tmp/config/ardour7/scripts" "$tmp/config/ardour7/export" "$tmp/cache" "$tmp/music" \
           "$tmp/vst3"
  export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache" XDG_MUSIC_DIR="$tmp/music"
  export VST3_PATH="$tmp/vst3"
  cp -a "$bundle" "$tmp/vst3/"
  copy="$tmp/vst3/$(basename "$bundle")"
  # The scanner's cache ignores a module written within the current second.
  find "$copy" -exec touch -d '-2 minutes' {} +

  # Ardour finds VST 3 plug-ins through its scanner's cache.
  LD_LIBRARY_PATH=/usr/lib/ardour7${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH} \
    timeout -k 5 30 "$scanner" -f "$copy" >"$tmp/scan.txt" 2>&1
  grep -q "Found Plugin: Kestrel" "$tmp/scan.txt" ||
    { cat "$tmp/scan.txt"; echo "FAIL: the scanner did not find Kestrel"; exit 1; }

  # Ardour's own 32-bit float WAV format, under a preset of ours (each run names its folder).
  export KESTREL_PRESET=4b657374-7265-6c20-666c-6f6174776176
  cat >"$tmp/config/ardour7/export/kestrel-float.preset" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="$KESTREL_PRESET" name="Kestrel float WAV">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
  <ExportFilename>
    <Folder relative="0" path="$tmp"/>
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
  export KESTREL_SESSION_DIR="$tmp/session"
}

# ardour_phrase PLAY_CHECKER: the phrase $tmp/phrase.mid (one A4, held one second) and the
# "Kestrel Replay" DSP script that plays it into the track (KESTREL_REPLAY=1).
ardour_phrase() {
  "$1" mid "$tmp/phrase.mid" || exit 1
  "$1" lua "$tmp/phrase.mid" 48000 "$tmp/config/ardour7/scripts/kestrel_replay.lua" || exit 1
}

# ardour_run NAME [VAR=value...]: one session.lua run with the given settings, exporting into
# $tmp/NAME; sets $wav to the exported file. The run's log is $tmp/NAME.txt.
ardour_run() {
  local name=$1 status saving=0 arg
  shift
  for arg in "$@"; do [[ $arg == KESTREL_SAVE=* ]] && saving=1; done
  mkdir -p "$tmp/$name"
  (cd "$tmp" && env KESTREL_EXPORT_DIR="$tmp/$name" "$@" timeout -k 5 40 ardour7-lua "$here/session.lua") \
    >"$tmp/$name.txt" 2>&1
  status=$?
  echo "--- ardour7-lua: $name"
  grep -v "Ignored format" "$tmp/$name.txt"
  [ $status -eq 0 ] || { echo "FAIL: ardour7-lua ended with status $status"; exit 1; }
  grep -q "KESTREL-EXPORT-OK" "$tmp/$name.txt" || { echo "FAIL: the session did not export"; exit 1; }
  [ $saving -eq 0 ] || grep -q "KESTREL-SAVE-OK" "$tmp/$name.txt" || { echo "FAIL: the session was not saved"; exit 1; }
  wav=$(find "$tmp/$name" -name '*.wav' | head -n 1)
  [ -n "$wav" ] || { echo "FAIL: no exported WAV"; exit 1; }
}
