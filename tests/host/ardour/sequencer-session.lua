-- Headless Ardour session: a MIDI track with Kestrel on its start-up program (a sequence),
-- "Seq. Clock" on the host, the transport rolling from 0 through an export of the master bus.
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
-- Cycles of 1024 samples: the control ticks (48 samples) straddle them.
if AudioEngine:set_sample_rate(rate) ~= 0 or AudioEngine:set_buffer_size(1024) ~= 0 then fail("engine set-up refused") end
if AudioEngine:start(false) ~= 0 then fail("the engine did not start") end

local session = create_session(dir, "kestrel", rate)
if not session then fail("no session") end

local info = ARDOUR.LuaAPI.new_plugin_info("Kestrel", ARDOUR.PluginType.VST3)
if info:isnil() then fail("Ardour does not know Kestrel") end
local tracks = Session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
  ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2), true, info, nil, nil, 1, "Kestrel",
  ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
if tracks:size() ~= 1 then fail("no MIDI track") end
local kestrel = tracks:front():nth_plugin(0)
if kestrel:isnil() or kestrel:display_name() ~= "Kestrel" then fail("Kestrel is not on the track") end

local plugin = kestrel:to_insert():plugin(0)
local clock
for i = 0, plugin:parameter_count() - 1 do
  local _, d = plugin:get_parameter_descriptor(i, ARDOUR.ParameterDescriptor())
  if d[2].label == "Seq. Clock" then clock = i end
end
if not clock then fail("no Seq. Clock parameter") end
ARDOUR.LuaAPI.set_processor_param(kestrel, clock, 1.0)

local export = Session:simple_export()
export:set_name("master")
export:set_folder(exportDir)
export:set_range(0, math.floor(seconds * rate))
if not export:set_preset(preset) then fail("no export preset " .. preset) end
if not export:check_outputs() then fail("nothing to export") end
if not export:run_export() then fail("the export failed") end
print("KESTREL-EXPORT-OK")
close_session()
