-- A session of VST3 plug-ins in Ardour, run by its headless Lua tool:
--   ardour7-lua ardour_vst3_session.lua KEY=VALUE...
-- dir=DIR name=NAME (DIR's last folder must be NAME), frames=N, render=mono|stereo,
-- bypass=0|1, and for each track T of mono and stereo: T_wav=FILE (1 or 2 channels),
-- T_plugin=NAME (a VST3 plug-in Ardour has in its cache; with type=LV2, an LV2 plug-in's URI on
-- the LV2 path instead). Any number of
--   knob=T:LABEL:VALUE           a parameter's value, in its units
--   auto=T:LABEL:FRAME:VALUE     a point of the parameter's automation (played back)
-- 1. A new session gets a mono and a stereo track, each with its plug-in inserted, its knobs
--    set and its automation written; it is saved and closed. Each WAV file is then put on its
--    track in the saved session (tests/common/ardour_import.lua).
-- 2. The session is loaded again (Ardour restores the plug-ins from what it saved) and tells
--    what it restored: "knob T LABEL = VALUE" and "automation T LABEL = STATE POINTS" for each
--    one set, "saved automation ..." being what was written before. The track `render` names is
--    rendered offline through its plug-in, active or bypassed, with Ardour's bounce, which
--    compensates the latency the plug-in reports ("latency T N"); "rendered PATH" for each of
--    its channels' files.
-- One render per run: the tool sometimes crashes on its way out, and a caller that retries a
-- crashed run then repeats only that render.
local here = debug.getinfo(1, "S").source:match("^@(.*/)") or "./"
local import = dofile(here .. "../common/ardour_import.lua")
local opt = { knob = {}, auto = {}, type = "VST3" }
for _, a in ipairs(arg) do
  local key, value = a:match("^([%w_]+)=(.*)$")
  assert(key, "not KEY=VALUE: " .. a)
  if opt[key] and type(opt[key]) == "table" then table.insert(opt[key], value) else opt[key] = value end
end
local dir, name, frames = opt.dir, opt.name, math.tointeger(tonumber(opt.frames))
local rate = 48000
local tracks = { mono = 1, stereo = 2 } -- channels

local function split(text)
  local parts = {}
  for part in text:gmatch("[^:]+") do table.insert(parts, part) end
  return parts
end

-- The plug-in's parameter index for LABEL, from its list.
local function parameter(proc, label)
  local plug = proc:to_insert():plugin(0)
  for i = 0, plug:parameter_count() - 1 do
    if plug:parameter_label(i) == label then return i end
  end
  error("no parameter " .. label .. " on " .. plug:name())
end
local function control(proc, label)
  local ac = proc:to_insert():to_automatable():automation_control(
    Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, parameter(proc, label)), false)
  assert(not ac:isnil(), "no automatable control " .. label)
  return ac
end
local function describe(ac)
  local points = {}
  for e in ac:alist():events():iter() do
    table.insert(points, tostring(e.when) .. "=" .. string.format("%.4f", e.value))
  end
  return tostring(ac:automation_state()) .. " " .. table.concat(points, ",")
end

-- 1. The session as a user sets it up.
assert(AudioEngine:set_backend("None (Dummy)", "", ""), "the dummy audio backend is missing")
assert(create_session(dir, name, rate), "cannot create the session")
local ids, saved = {}, {}
for _, t in ipairs({ "mono", "stereo" }) do
  local track = Session:new_audio_track(tracks[t], 2, nil, 1, t, ARDOUR.PresentationInfo.max_order,
    ARDOUR.TrackMode.Normal, true):front()
  local proc = ARDOUR.LuaAPI.new_plugin(Session, opt[t .. "_plugin"], ARDOUR.PluginType[opt.type], "")
  assert(not proc:isnil(), opt.type .. " plug-in not found: " .. opt[t .. "_plugin"])
  assert(track:add_processor_by_index(proc, 0, nil, false) == 0, "cannot insert the plug-in")
  ids[t] = track:to_stateful():id():to_s()
end
for _, k in ipairs(opt.knob) do
  local t, label, value = table.unpack(split(k))
  local proc = Session:route_by_name(t):nth_plugin(0)
  assert(ARDOUR.LuaAPI.set_processor_param(proc, parameter(proc, label), tonumber(value)),
    "cannot set " .. label)
end
for _, p in ipairs(opt.auto) do
  local t, label, at, value = table.unpack(split(p))
  local ac = control(Session:route_by_name(t):nth_plugin(0), label)
  ac:alist():add(Temporal.timepos_t(math.tointeger(tonumber(at))), tonumber(value), false, true)
  ac:set_automation_state(ARDOUR.AutoState.Play)
  saved[t .. " " .. label] = true
end
for key in pairs(saved) do
  local t, label = key:match("^(%S+) (.+)$")
  print("saved automation " .. t .. " " .. label .. " = " .. describe(control(Session:route_by_name(t):nth_plugin(0), label)))
end
-- A VST3 processor takes a value in its next process call and saves what it holds: each runs
-- a few engine cycles so that the state saved is the one set, and is inactive again when saved.
for _, t in ipairs({ "mono", "stereo" }) do Session:route_by_name(t):nth_plugin(0):activate() end
local cycles = AudioEngine:processed_samples()
for _ = 1, 1000 do -- 10 s at the most
  if AudioEngine:processed_samples() - cycles >= 4 * 1024 + 1 then break end
  ARDOUR.LuaAPI.usleep(10000)
end
assert(AudioEngine:processed_samples() - cycles > 4 * 1024, "the engine does not run")
for _, t in ipairs({ "mono", "stereo" }) do Session:route_by_name(t):nth_plugin(0):deactivate() end
Session:save_state("")
close_session()

import.put_on_tracks(dir, name, rate, frames, {
  { id = ids.mono, wav = opt.mono_wav, channels = tracks.mono },
  { id = ids.stereo, wav = opt.stereo_wav, channels = tracks.stereo },
})

-- 2. Reopened: what came back, and the render.
assert(load_session(dir, name), "cannot load the session again")
for _, k in ipairs(opt.knob) do
  local t, label = table.unpack(split(k))
  local proc = Session:route_by_name(t):nth_plugin(0)
  assert(not proc:isnil(), "the loaded session lost the plug-in on " .. t)
  print("knob " .. t .. " " .. label .. " = "
    .. string.format("%.4f", ARDOUR.LuaAPI.get_processor_param(proc, parameter(proc, label), true)))
end
for key in pairs(saved) do
  local t, label = key:match("^(%S+) (.+)$")
  print("automation " .. t .. " " .. label .. " = " .. describe(control(Session:route_by_name(t):nth_plugin(0), label)))
end
-- The plug-ins were inserted inactive and stay so until the engine is stopped: the render
-- then starts from a fresh plug-in.
local track = Session:route_by_name(opt.render):to_track()
local proc = track:nth_plugin(0)
AudioEngine:stop(false)
proc:activate()
if opt.bypass == "1" then
  proc:to_insert():enable(false) -- as the mixer strip's bypass does
end
print("latency " .. opt.render .. " " .. proc:signal_latency())
local bounced = track:bounce_range(0, frames, ARDOUR.InterThreadInfo(), track:main_outs(), false,
  "rendered")
assert(not bounced:isnil(), "the offline render failed")
for c = 0, tracks[opt.render] - 1 do -- our plug-ins keep the track's channels
  print("rendered " .. bounced:source(c):to_filesource():path())
end
close_session()
