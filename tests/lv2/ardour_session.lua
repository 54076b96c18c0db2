-- The Ardour scenario of the LV2 host test, run by Ardour's headless Lua tool:
--   ardour7-lua ardour_session.lua DIR NAME WAV FRAMES URI BASS HIGH SURROUND TUBE [BYPASS]
-- DIR's last folder must be NAME. BYPASS "bypass" renders with the plug-in bypassed through
-- its lv2:enabled port, as Ardour's mixer strip bypasses it.
-- 1. A new session gets one stereo track with the plug-in inserted and its knobs set; it is
--    saved and closed. The WAV file is then imported onto the track by adding it to the saved
--    session as a source, a region on the track's playlist and the session range (this Lua
--    tool has no import call).
-- 2. The session is loaded again (Ardour restores the plug-in from what it saved) and the
--    track is rendered offline through the plug-in with Ardour's bounce, which compensates the
--    latency the plug-in reports. Prints "rendered PATH" for each channel's file.
-- An active plug-in runs on every idle cycle of Ardour's engine, and the effect's hiss and hum
-- layer keeps running from there. So the plug-in stays inactive until the engine is stopped
-- and the offline render starts: it then begins as a fresh render does.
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
Session:save_state("")
close_session()

local function slurp(path)
  local f = assert(io.open(path, "rb"))
  local text = f:read("a")
  f:close()
  return text
end
local function spit(path, text)
  local f = assert(io.open(path, "wb"))
  f:write(text)
  f:close()
end

spit(dir .. "/interchange/" .. name .. "/audiofiles/input.wav", slurp(wav))
-- Session times are superclock ticks, 282240000 per second, with an "a" for audio time.
local length = "a" .. math.tointeger(frames * 282240000 // rate)
local sources = '<Source name="input.wav" type="audio" flags="" id="900001" channel="0" origin=""/>'
  .. '<Source name="input.wav" type="audio" flags="" id="900002" channel="1" origin=""/>'
local function region(id, wholeFile)
  return '<Region name="input" muted="0" opaque="1" locked="0" video-locked="0" automatic="0"'
    .. ' whole-file="' .. wholeFile .. '" import="0" external="0" sync-marked="0"'
    .. ' left-of-split="0" right-of-split="0" hidden="0" position-locked="0" valid-transients="0"'
    .. ' start="a0" length="' .. length .. '@a0" sync-position="a0" ancestral-start="a0"'
    .. ' ancestral-length="a0@a0" stretch="1" shift="1" layering-index="0" tags="" contents="0"'
    .. ' rgroup="0" envelope-active="0" default-fade-in="0" default-fade-out="0"'
    .. ' fade-in-active="0" fade-out-active="0" fade-before-fx="0" scale-amplitude="1"'
    .. ' id="' .. id .. '" type="audio" first-edit="nothing" source-0="900001" source-1="900002"'
    .. ' master-source-0="900001" master-source-1="900002" channels="2"/>'
end
local range = '<Location id="900005" name="session" start="a0" end="' .. length
  .. '" flags="IsSessionRange" locked="0" timestamp="0" cue="0"/>'

local file = dir .. "/" .. name .. ".ardour"
local xml = slurp(file)
local function put(pattern, replacement, what)
  local n
  xml, n = xml:gsub(pattern, replacement, 1)
  assert(n == 1, "the saved session has no " .. what)
end
put("<Sources/>", "<Sources>" .. sources .. "</Sources>", "empty source list")
put("<Regions/>", "<Regions>" .. region(900003, 1) .. "</Regions>", "empty region list")
put('(<Playlist [^>]*orig%-track%-id="[^"]*"[^>]*)/>', "%1>" .. region(900004, 0) .. "</Playlist>",
  "empty playlist")
put("<Locations/>", "<Locations>" .. range .. "</Locations>", "empty location list")
spit(file, xml)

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
