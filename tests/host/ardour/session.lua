-- Headless Ardour session on the Dummy backend: a MIDI track with Kestrel (created, or the
-- saved session loaded), the master bus exported as 32-bit float WAV, optionally saved.
-- Environment:
--   KESTREL_SESSION_DIR, KESTREL_EXPORT_DIR, KESTREL_EXPORT_SECONDS, KESTREL_PRESET (export preset id)
--   KESTREL_BUFFER          engine cycle in samples (480)
--   KESTREL_LOAD            1: load the session saved in KESTREL_SESSION_DIR instead of creating one
--   KESTREL_REPLAY          1: the "Kestrel Replay" DSP script before Kestrel (added to new sessions)
--   KESTREL_DEFAULTS        1: every parameter to its default
--   KESTREL_PLUGIN_PRESET   a plug-in preset to load, by label
--   KESTREL_SET             parameters by name, plain values as Ardour shows them: "VCF Cutoff=60;
--                           Volume=0.4" (a two-step parameter such as "Seq. Clock" is a toggle, 0 or 1)
--   KESTREL_PARAMS_FILE     every parameter's plain value goes here, one "index value" a line
--   KESTREL_SAVE            save the session after the export, as this snapshot ("" the session's own)
local dir = os.getenv("KESTREL_SESSION_DIR")
local exportDir = os.getenv("KESTREL_EXPORT_DIR")
local seconds = tonumber(os.getenv("KESTREL_EXPORT_SECONDS"))
local preset = os.getenv("KESTREL_PRESET")
local buffer = tonumber(os.getenv("KESTREL_BUFFER") or "480")
local rate = 48000
local function flag(name) return os.getenv(name) == "1" end

local function fail(text)
  print("KESTREL-FAIL: " .. text)
  quit()
end

ARDOUR.config():set_hide_dummy_backend(false)
if AudioEngine:set_backend("None (Dummy)", "", ""):isnil() then fail("no Dummy backend") end
if AudioEngine:set_sample_rate(rate) ~= 0 or AudioEngine:set_buffer_size(buffer) ~= 0 then fail("engine set-up refused") end
if AudioEngine:start(false) ~= 0 then fail("the engine did not start") end

local track
if flag("KESTREL_LOAD") then
  if not load_session(dir, "kestrel") then fail("cannot load the session in " .. dir) end
  track = Session:route_by_name("Kestrel"):to_track()
  if track:isnil() then fail("no Kestrel track in the loaded session") end
else
  if not create_session(dir, "kestrel", rate) then fail("no session") end
  local info = ARDOUR.LuaAPI.new_plugin_info("Kestrel", ARDOUR.PluginType.VST3)
  if info:isnil() then fail("Ardour does not know Kestrel") end
  local tracks = Session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
    ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2), true, info, nil, nil, 1, "Kestrel",
    ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
  if tracks:size() ~= 1 then fail("no MIDI track") end
  track = tracks:front()
end

-- The track's processors by name; Kestrel is the one plug-in insert of that name.
local function chain()
  local names, kestrel = {}, nil
  local i = 0
  while not track:nth_processor(i):isnil() do
    local p = track:nth_processor(i)
    table.insert(names, p:display_name())
    if p:display_name() == "Kestrel" and not p:to_insert():isnil() then kestrel = p end
    i = i + 1
  end
  return names, kestrel
end

if flag("KESTREL_REPLAY") and not flag("KESTREL_LOAD") then
  local replay = ARDOUR.LuaAPI.new_luaproc(Session, "Kestrel Replay")
  if replay:isnil() then fail("no replay processor") end
  track:add_processor_by_index(replay, 0, nil, true)
end
local order, kestrel = chain()
print("processors: " .. table.concat(order, ", "))
if not kestrel then fail("Kestrel is not on the track") end
if flag("KESTREL_REPLAY") then
  local replayAt, kestrelAt
  for k, name in ipairs(order) do
    if name == "Kestrel Replay" then replayAt = k end
    if name == "Kestrel" then kestrelAt = k end
  end
  if not replayAt or not kestrelAt or replayAt > kestrelAt then fail("the replay processor is not before Kestrel") end
end
local plugin = kestrel:to_insert():plugin(0)

local indexOf, defaults = {}, {}
for p = 0, plugin:parameter_count() - 1 do
  local _, d = plugin:get_parameter_descriptor(p, ARDOUR.ParameterDescriptor())
  indexOf[d[2].label] = p
  defaults[p] = d[2].normal
end

-- The instance starts on its start-up program; some cases listen to the parameter defaults.
if flag("KESTREL_DEFAULTS") then
  for p, value in pairs(defaults) do ARDOUR.LuaAPI.set_processor_param(kestrel, p, value) end
end

local presetLabel = os.getenv("KESTREL_PLUGIN_PRESET") or ""
if presetLabel ~= "" then
  local record = plugin:preset_by_label(presetLabel)
  if not record then fail("no plug-in preset " .. presetLabel) end
  if not plugin:load_preset(record) then fail("the plug-in preset " .. presetLabel .. " did not load") end
  print("plug-in preset: " .. plugin:last_preset().label)
end

for name, value in string.gmatch(os.getenv("KESTREL_SET") or "", "([^=;]+)=([^;]+)") do
  if not indexOf[name] then fail("no parameter " .. name) end
  if not ARDOUR.LuaAPI.set_processor_param(kestrel, indexOf[name], tonumber(value)) then
    fail("cannot set " .. name)
  end
end

local paramsFile = os.getenv("KESTREL_PARAMS_FILE") or ""
if paramsFile ~= "" then
  local out = io.open(paramsFile, "w")
  if not out then fail("cannot write " .. paramsFile) end
  for p = 0, plugin:parameter_count() - 1 do
    out:write(string.format("%d %.9g\n", p, ARDOUR.LuaAPI.get_processor_param(kestrel, p, true)))
  end
  out:close()
end

local export = Session:simple_export()
export:set_name("master")
export:set_folder(exportDir)
export:set_range(0, math.floor(seconds * rate))
if not export:set_preset(preset) then fail("no export preset " .. preset) end
if not export:check_outputs() then fail("nothing to export") end
if not export:run_export() then fail("the export failed") end
print("KESTREL-EXPORT-OK")

local snapshot = os.getenv("KESTREL_SAVE")
if snapshot then
  -- name, pending, switch to the snapshot, template only, for archive, only used assets
  if Session:save_state(snapshot, false, false, false, false, false) ~= 0 then fail("the session was not saved") end
  print("KESTREL-SAVE-OK")
end
close_session()
