#!/usr/bin/env bash
# Kestrel's sequencer on the host clock in a headless Ardour session (Dummy backend): the
# exported notes must fall on the beat grid. ardour-sequencer.sh <Kestrel.vst3> <ardour_seq_check>
source "$(dirname "$0")/ardour-lib.sh"
checker=$2
ardour_setup "$1"

# The start-up bank, named in the configuration file that the instance in Ardour reads.
"$checker" bank "$copy" "$tmp/music/sequence.fxb" || exit 1
# The session's tempo, 120 beats per minute. Cycles of 1024 samples: the control ticks
# (48 samples) straddle them.
# "Seq. Clock" (1..2) is an on/off switch to Ardour, whose upper value 1 is the host clock.
ardour_run sequencer KESTREL_EXPORT_SECONDS=2.5 KESTREL_BUFFER=1024 "KESTREL_SET=Seq. Clock=1"
"$checker" check "$wav"
