#!/usr/bin/env bash
# Plays a MIDI file through Kestrel in a headless Ardour session (Dummy backend) and checks
# the exported master bus. ardour-play.sh <Kestrel.vst3> <ardour_play_check>
source "$(dirname "$0")/ardour-lib.sh"
checker=$2
ardour_setup "$1"

ardour_phrase "$checker"
# Cycles of whole control ticks (48 samples at 48 kHz): every note is due on its sample.
ardour_run play KESTREL_EXPORT_SECONDS=2.5 KESTREL_BUFFER=480 KESTREL_REPLAY=1 KESTREL_DEFAULTS=1
"$checker" check "$tmp/phrase.mid" "$wav"
