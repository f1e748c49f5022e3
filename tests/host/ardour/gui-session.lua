-- A saved session for Ardour's GUI: one MIDI track with the plug-in named KESTREL_PLUGIN, in
-- KESTREL_SESSION_DIR as "gui". Prints the track's and the plug-in's ids for the window entry.
local dir = os.getenv("KESTREL_SESSION_DIR")
local name = os.getenv("KESTREL_PLUGIN")
local function fail(text)
  print("KESTREL-FAIL: " .. text)
  quit()
end

ARDOUR.config():set_hide_dummy_backend(false)
if AudioEngine:set_backend("None (Dummy)", "", ""):isnil() then fail("no Dummy backend") end
if AudioEngine:set_sample_rate(48000) ~= 0 or AudioEngine:set_buffer_size(1024) ~= 0 then fail("engine set-up refused") end
if AudioEngine:start(false) ~= 0 then fail("the engine did not start") end
if not create_session(dir, "gui", 48000) then fail("no session") end
local info = ARDOUR.LuaAPI.new_plugin_info(name, ARDOUR.PluginType.VST3)
if info:isnil() then fail("Ardour does not know " .. name) end
local tracks = Session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
  ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2), true, info, nil, nil, 1, name,
  ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
if tracks:size() ~= 1 then fail("no MIDI track") end
local track = tracks:front()
local i = 0
while not track:nth_processor(i):isnil() do
  local p = track:nth_processor(i)
  if p:display_name() == name and not p:to_insert():isnil() then
    print("KESTREL-IDS " .. track:to_stateful():id():to_s() .. " " .. p:to_stateful():id():to_s())
  end
  i = i + 1
end
if Session:save_state("", false, false, false, false, false) ~= 0 then fail("the session was not saved") end
print("KESTREL-SAVE-OK")
close_session()
quit()
