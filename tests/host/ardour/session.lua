-- Headless Ardour session: a MIDI track with Kestrel at its parameter defaults, the replay
-- processor before it, the master bus exported as 32-bit float WAV.
-- Environment: KESTREL_SESSION_DIR, KESTREL_EXPORT_DIR, KESTREL_EXPORT_SECONDS, KESTREL_PRESET.
local dir = os.getenv("KESTREL_SESSION_DIR")
local exportDir = os.getenv("KESTREL_EXPORT_DIR")
local seconds = tonumber(os.getenv("KESTREL_EXPORT_SECONDS"))
local preset = os.getenv("KESTREL_PRESET")
local rate = 48000

local function fail(text)
  print("KESTREL-FAIL: " .. text)
  quit()
end

ARDOUR.config():set_hide_dummy_backend(false)
if AudioEngine:set_backend("None (Dummy)", "", ""):isnil() then fail("no Dummy backend") end
-- Cycles of whole control ticks (48 samples at 48 kHz): every note is due on its sample.
if AudioEngine:set_sample_rate(rate) ~= 0 or AudioEngine:set_buffer_size(480) ~= 0 then fail("engine set-up refused") end
if AudioEngine:start(false) ~= 0 then fail("the engine did not start") end

local session = create_session(dir, "kestrel", rate)
if not session then fail("no session") end

local info = ARDOUR.LuaAPI.new_plugin_info("Kestrel", ARDOUR.PluginType.VST3)
if info:isnil() then fail("Ardour does not know Kestrel") end
local tracks = Session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
  ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2), true, info, nil, nil, 1, "Kestrel",
  ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
if tracks:size() ~= 1 then fail("no MIDI track") end
local track = tracks:front()
local kestrel = track:nth_plugin(0)
if kestrel:isnil() or kestrel:display_name() ~= "Kestrel" then fail("Kestrel is not on the track") end

-- The instance starts on its start-up program; the test listens to the parameter defaults.
local plugin = kestrel:to_insert():plugin(0)
for i = 0, plugin:parameter_count() - 1 do
  local _, d = plugin:get_parameter_descriptor(i, ARDOUR.ParameterDescriptor())
  ARDOUR.LuaAPI.set_processor_param(kestrel, i, d[2].normal)
end

local replay = ARDOUR.LuaAPI.new_luaproc(Session, "Kestrel Replay")
if replay:isnil() then fail("no replay processor") end
track:add_processor_by_index(replay, 0, nil, true)
local order = {}
local i = 0
while not track:nth_processor(i):isnil() do
  table.insert(order, track:nth_processor(i):display_name())
  i = i + 1
end
print("processors: " .. table.concat(order, ", "))
local replayAt, kestrelAt
for k, name in ipairs(order) do
  if name == "Kestrel Replay" then replayAt = k end
  if name == "Kestrel" then kestrelAt = k end
end
if not replayAt or not kestrelAt or replayAt > kestrelAt then fail("the replay processor is not before Kestrel") end

local export = Session:simple_export()
export:set_name("master")
export:set_folder(exportDir)
export:set_range(0, math.floor(seconds * rate))
if not export:set_preset(preset) then fail("no export preset " .. preset) end
if not export:check_outputs() then fail("nothing to export") end
if not export:run_export() then fail("the export failed") end
print("KESTREL-EXPORT-OK")
close_session()
