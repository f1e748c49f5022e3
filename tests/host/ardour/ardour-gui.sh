#!/usr/bin/env bash
# Ardour's own GUI under an X server of the test's own: a saved session opens with the
# plug-in's editor shown (a screenshot of it is kept, and compared with the panel's artwork
# when one is given); a drag down at a point of the editor reaches the named parameter (Ardour
# saves it with the session); the editor's window is closed in Ardour, which goes on and quits
# cleanly, and the closed editor draws no frame meanwhile (counted from the editor's frame log);
# the session opened again shows the editor again with the saved value, where a drag up reaches
# the parameter once more.
# ardour-gui.sh BUNDLE PLUGIN-NAME X Y PARAMETER WINDOW-TOOL SCREENSHOT [ARTWORK]
set -u
. "$(dirname "$0")/ardour-lib.sh"
bundle=$1 name=$2 pointX=$3 pointY=$4 parameter=$5 tool=$6 screenshot=$7 artwork=${8:-}

for p in ardour Xvfb xdotool; do
  command -v $p >/dev/null || { echo "SKIP: $p not installed"; exit 77; }
done
ardour_setup "$bundle"
export XDG_DATA_HOME="$tmp/data"
mkdir -p "$XDG_DATA_HOME"

# No first-run wizard and no audio set-up dialog: the Dummy backend starts by itself.
touch "$XDG_CONFIG_HOME/ardour7/.a7"
cat >"$XDG_CONFIG_HOME/ardour7/config" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
    <Option name="discover-plugins-on-start" value="0"/>
    <Option name="plugin-path-vst3" value="$VST3_PATH"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device="" sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0" input-channels="0" output-channels="0" active="1" use-buffered-io="0" midi-option="1 in, 1 out, Silence" lru="1"/>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
XML

# Every frame the plug-in's editor draws adds a line here.
export KESTREL_FRAME_LOG="$tmp/frames.log"
frames() { if [ -f "$KESTREL_FRAME_LOG" ]; then wc -l <"$KESTREL_FRAME_LOG"; else echo 0; fi; }

session="$tmp/session"
(cd "$tmp" && env KESTREL_SESSION_DIR="$session" KESTREL_PLUGIN="$name" timeout -k 5 40 ardour7-lua \
  "$here/gui-session.lua") >"$tmp/lua.txt" 2>&1
grep -q KESTREL-SAVE-OK "$tmp/lua.txt" || { cat "$tmp/lua.txt"; echo "FAIL: no session"; exit 1; }
read -r routeId procId < <(sed -n 's/^KESTREL-IDS //p' "$tmp/lua.txt")
file="$session/gui.ardour"
# Ardour opens the plug-in's own editor with the session (again after it was closed).
show_editor() {
  python3 - "$file" "$routeId" "$procId" <<'PY' || { echo "FAIL: cannot add the window entry"; exit 1; }
import sys, xml.etree.ElementTree as ET
path, route, proc = sys.argv[1:4]
tree = ET.parse(path)
root = tree.getroot()
extra = root.find("Extra")
if extra is None:
    extra = ET.SubElement(root, "Extra")
ui = extra.find("UI")
if ui is None:
    ui = ET.SubElement(extra, "UI")
name = "P-%s-%s" % (route, proc)
for w in ui.findall("Window"):
    if w.get("name") == name:
        ui.remove(w)
ET.SubElement(ui, "Window", {"name": name, "visible": "1", "x-off": "200", "y-off": "150",
                             "x-size": "400", "y-size": "300", "custom-ui": "1"})
tree.write(path, xml_declaration=True, encoding="UTF-8")
PY
}

saved_value() {
  python3 - "$file" "$parameter" <<'PY'
import sys, xml.etree.ElementTree as ET
for c in ET.parse(sys.argv[1]).iter("Controllable"):
    if c.get("name") == sys.argv[2]:
        print(c.get("value")); break
PY
}

Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$tmp/display" 2>/dev/null &
xvfb=$!
ardour=0
cleanup() {
  [ "$ardour" -gt 0 ] && kill "$ardour" 2>/dev/null && sleep 0.2 && kill -9 "$ardour" 2>/dev/null
  kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.05; done
[ -s "$tmp/display" ] || { echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n 1 "$tmp/display")"

# run_ardour DY FIRST: opens the session, drags DY pixels at the point, on the first run keeps
# the screenshot and closes the editor's window; saves and quits.
run_ardour() {
  local dy=$1 first=$2
  LD_LIBRARY_PATH=/usr/lib/ardour7${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH} ardour -a -n "$file" >"$tmp/ardour.txt" 2>&1 &
  ardour=$!

  # The editor's window, by the class the window library gives it. Windows are looked for with
  # the tool: Ardour makes and destroys windows as it starts, and xdotool's search ends on the
  # X error of one that goes while it looks.
  win=$("$tool" find class "$name" 60)
  [ -n "$win" ] || { tail -n 30 "$tmp/ardour.txt"; echo "FAIL: the plug-in's editor did not show"; exit 1; }
  geometry=$(xdotool getwindowgeometry --shell "$win") || { echo "FAIL: the editor's window went"; exit 1; }
  eval "$geometry"
  echo "editor window $win at $X,$Y size ${WIDTH}x$HEIGHT"
  # Ardour finishes loading the session around the shown editor.
  sleep 0.5
  if [ "$first" = 1 ]; then
    # The first frames may take a while to draw (software GL); the panel must show within ten seconds.
    for _ in $(seq 20); do
      "$tool" shot "$win" "$screenshot" ${artwork:+"$artwork"} >"$tmp/shot.txt" ||
        { cat "$tmp/shot.txt"; echo "FAIL: no screenshot of the editor"; exit 1; }
      [ -z "$artwork" ] && break
      match=$(sed -n 's/^panel match \([0-9]*\)%$/\1/p' "$tmp/shot.txt")
      [ "${match:-0}" -ge 60 ] && break
      sleep 0.5
    done
    cat "$tmp/shot.txt"
    echo "screenshot: $screenshot"
    [ -z "$artwork" ] || [ "${match:-0}" -ge 60 ] || { echo "FAIL: the window does not show the whole panel"; exit 1; }
  fi
  xdotool mousemove $((X + pointX)) $((Y + pointY)) mousedown 1 \
    mousemove $((X + pointX)) $((Y + pointY + dy / 2)) mousemove $((X + pointX)) $((Y + pointY + dy)) mouseup 1

  # Save and quit through Ardour's own key bindings, in its main window.
  main=$("$tool" find title "gui - Ardour" 10)
  [ -n "$main" ] || { echo "FAIL: no Ardour main window"; exit 1; }
  if [ "$first" = 1 ]; then
    # Closed as by a window manager's close button: Ardour hides it and goes on.
    "$tool" close "$win" || { echo "FAIL: cannot close the editor's window"; exit 1; }
    gone=0
    for _ in $(seq 100); do
      found=0
      "$tool" find class "$name" 0 >/dev/null || found=$?
      [ $found = 1 ] && { gone=1; break; }
      sleep 0.1
    done
    [ $gone = 1 ] || { echo "FAIL: the editor's window did not close"; exit 1; }
    kill -0 "$ardour" 2>/dev/null || { tail -n 30 "$tmp/ardour.txt"; echo "FAIL: Ardour ended with the window"; exit 1; }
    echo "editor window closed"
    [ "$(frames)" -gt 0 ] || { echo "FAIL: the editor's frames were not counted"; exit 1; }
    # A frame asked for as the window closed may still come; then nothing more.
    sleep 0.5
    drawn=$(frames)
    sleep 2
    kill -0 "$ardour" 2>/dev/null || { tail -n 30 "$tmp/ardour.txt"; echo "FAIL: Ardour ended"; exit 1; }
    [ "$(frames)" -eq "$drawn" ] ||
      { echo "FAIL: $(($(frames) - drawn)) frames in 2 s with the editor's window closed"; exit 1; }
    echo "no frame in 2 s with the editor's window closed"
  fi
  cp "$file" "$tmp/before-save.ardour"
  xdotool windowfocus --sync "$main" key ctrl+s
  for _ in $(seq 100); do cmp -s "$file" "$tmp/before-save.ardour" || break; sleep 0.1; done
  sleep 0.5
  xdotool windowfocus --sync "$main" key ctrl+q
  status=124
  for _ in $(seq 300); do
    if ! kill -0 "$ardour" 2>/dev/null; then wait "$ardour"; status=$?; break; fi
    sleep 0.1
  done
  ardour=0
  [ $status -eq 0 ] || { tail -n 30 "$tmp/ardour.txt"; echo "FAIL: Ardour did not quit cleanly (status $status)"; exit 1; }
}

show_editor
before=$(saved_value)
echo "$parameter in the new session: $before"
[ -n "$before" ] || { echo "FAIL: the session saves no $parameter"; exit 1; }
run_ardour 40 1
lowered=$(saved_value)
echo "$parameter saved after the drag down: $lowered"
python3 -c "import sys; sys.exit(0 if float('${lowered:-0}') < float('$before') else 1)" ||
  { echo "FAIL: the drag did not reach the parameter"; exit 1; }

show_editor
run_ardour -40 0
raised=$(saved_value)
echo "$parameter saved after the editor was opened again and dragged up: $raised"
python3 -c "import sys; sys.exit(0 if float('${raised:-0}') > float('$lowered') else 1)" ||
  { echo "FAIL: the reopened editor did not reach the parameter"; exit 1; }
echo "PASS"
