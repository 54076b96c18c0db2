-- The Ardour scenario of the LV2 host test, run by Ardour's headless Lua tool:
--   ardour7-lua ardour_session.lua DIR NAME WAV FRAMES URI BASS HIGH SURROUND TUBE [BYPASS]
-- DIR's last folder must be NAME. BYPASS "bypass" renders with the plug-in bypassed through
-- its lv2:enabled port, as Ardour's mixer strip bypasses it.
-- 1. A new session gets one stereo track with the plug-in inserted and its knobs set; it is
--    saved and closed. The WAV file is then put on the track in the saved session
--    (tests/common/ardour_import.lua).
-- 2. The session is loaded again (Ardour restores the plug-in from what it saved) and the
--    track is rendered offline through the plug-in with Ardour's bounce, which compensates the
--    latency the plug-in reports. Prints "rendered PATH" for each channel's file.
-- An active plug-in runs on every idle cycle of Ardour's engine, and the effect's hiss and hum
-- layer keeps running from there. So the plug-in stays inactive until the engine is stopped
-- and the offline render starts: it then begins as a fresh render does.
local here = debug.getinfo(1, "S").source:match("^@(.*/)") or "./"
local import = dofile(here .. "../common/ardour_import.lua")
local dir, name, wav, frames, uri = arg[1], arg[2], arg[3], math.tointeger(tonumber(arg[4])), arg[5]
local knobs = { tonumber(arg[6]), tonumber(arg[7]), tonumber(arg[8]), tonumber(arg[9]) }
local bypass = arg[10] == "bypass"
local rate = 48000

assert(AudioEngine:set_backend("None (Dummy)", "", ""), "the dummy audio backend is missing")
assert(create_session(dir, name, rate), "cannot create the session")
local track = Session:new_audio_track(2, 2, nil, 1, "TolvaLite", ARDOUR.PresentationInfo.max_order,
  ARDOUR.TrackMode.Normal, true):front()
local plugin = ARDOUR.LuaAPI.new_plugin(Session, uri, ARDOUR.PluginType.LV2, "")
assert(not plugin:isnil(), "plug-in not found: " .. uri)
assert(track:add_processor_by_index(plugin, 0, nil, false) == 0, "cannot insert the plug-in")
for i, value in ipairs(knobs) do
  assert(ARDOUR.LuaAPI.set_processor_param(plugin, i - 1, value), "cannot set knob " .. i)
end
local trackId = track:to_stateful():id():to_s()
Session:save_state("")
close_session()

import.put_on_tracks(dir, name, rate, frames, { { id = trackId, wav = wav, channels = 2 } })

assert(load_session(dir, name), "cannot load the session again")
track = Session:route_by_name("TolvaLite"):to_track()
plugin = track:nth_plugin(0)
assert(not plugin:isnil(), "the loaded session lost the plug-in")
AudioEngine:stop(false)
plugin:activate()
if bypass then
  -- The control Ardour's bypass sets for a plug-in with an lv2:enabled port (Lua has no
  -- bypass call): port 6, counted among the control ports.
  assert(ARDOUR.LuaAPI.set_processor_param(plugin, 6, 0), "cannot bypass the plug-in")
end
local region = track:bounce_range(0, frames, ARDOUR.InterThreadInfo(), track:main_outs(), false,
  "rendered")
assert(not region:isnil(), "the offline render failed")
for c = 0, 1 do
  print("rendered " .. region:source(c):to_filesource():path())
end
close_session()
