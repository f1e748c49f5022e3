#!/usr/bin/env bash
# A headless Ardour session saved with Kestrel on a factory program (loaded as a plug-in
# preset, then one parameter edited in Ardour) and loaded again must bring back the program,
# its sound and the edit. ardour-state.sh <Kestrel.vst3> <ardour_play_check> <ardour_state_check>
source "$(dirname "$0")/ardour-lib.sh"
play=$2
state=$3
ardour_setup "$1"
program=13
edit="VCF Cutoff=60"

ardour_phrase "$play"
presets="$HOME/.vst3/presets/Quillfern Music/Kestrel"
mkdir -p "$presets"
"$state" preset "$copy" $program "$presets/Round Trip.vstpreset" || exit 1

ardour_run saved KESTREL_EXPORT_SECONDS=2.5 KESTREL_REPLAY=1 "KESTREL_PLUGIN_PRESET=Round Trip" \
  "KESTREL_SET=$edit" KESTREL_SAVE=
savedWav=$wav
# From here on only the session can bring the program back.
rm -f "$presets/Round Trip.vstpreset"

ardour_run reloaded KESTREL_EXPORT_SECONDS=2.5 KESTREL_LOAD=1 KESTREL_REPLAY=1 \
  KESTREL_PARAMS_FILE="$tmp/reloaded-params.txt" KESTREL_SAVE=reloaded

"$state" session "$copy" $program "$edit" "$tmp/session/kestrel.ardour" "$tmp/session/reloaded.ardour" \
  "$tmp/reloaded-params.txt" || exit 1
"$state" sound "$savedWav" "$wav"
