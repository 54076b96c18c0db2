-- Puts audio files on the tracks of a saved and closed Ardour session, for the ardour7-lua
-- scripts of the host tests (this Lua tool has no import call): each file is copied into the
-- session and added to it as sources (one a channel), a whole-file region, a region on its
-- track's playlist, and the session range covering them. A script loads it from beside itself:
--   local here = debug.getinfo(1, "S").source:match("^@(.*/)") or "./"
--   local import = dofile(here .. "../common/ardour_import.lua")
--   import.put_on_tracks(DIR, NAME, RATE, FRAMES, { { id = TRACK_ID, wav = PATH, channels = N }, ... })
local M = {}

function M.slurp(path)
  local f = assert(io.open(path, "rb"))
  local text = f:read("a")
  f:close()
  return text
end

function M.spit(path, text)
  local f = assert(io.open(path, "wb"))
  f:write(text)
  f:close()
end

-- Session times are superclock ticks, 282240000 per second, with an "a" for audio time.
local function superclock(frames, rate)
  return "a" .. math.tointeger(frames * 282240000 // rate)
end

local function region(id, name, length, first, channels, wholeFile)
  local s = '<Region name="' .. name .. '" muted="0" opaque="1" locked="0" video-locked="0"'
    .. ' automatic="0" whole-file="' .. wholeFile .. '" import="0" external="0" sync-marked="0"'
    .. ' left-of-split="0" right-of-split="0" hidden="0" position-locked="0" valid-transients="0"'
    .. ' start="a0" length="' .. length .. '@a0" sync-position="a0" ancestral-start="a0"'
    .. ' ancestral-length="a0@a0" stretch="1" shift="1" layering-index="0" tags="" contents="0"'
    .. ' rgroup="0" envelope-active="0" default-fade-in="0" default-fade-out="0"'
    .. ' fade-in-active="0" fade-out-active="0" fade-before-fx="0" scale-amplitude="1"'
    .. ' id="' .. id .. '" type="audio" first-edit="nothing"'
  for c = 0, channels - 1 do
    s = s .. ' source-' .. c .. '="' .. (first + c) .. '"'
  end
  for c = 0, channels - 1 do
    s = s .. ' master-source-' .. c .. '="' .. (first + c) .. '"'
  end
  return s .. ' channels="' .. channels .. '"/>'
end

-- `tracks`: { id = the track's id (route:to_stateful():id():to_s()), wav = a file of
-- `channels` channels and at least `frames` frames }. The ids it gives count up from 900001.
function M.put_on_tracks(dir, name, rate, frames, tracks)
  local length = superclock(frames, rate)
  local file = dir .. "/" .. name .. ".ardour"
  local xml = M.slurp(file)
  local function put(pattern, replacement, what)
    local n
    xml, n = xml:gsub(pattern, replacement, 1)
    assert(n == 1, "the saved session has no " .. what)
  end
  local sources, regions, nextId = {}, {}, 900001
  for i, t in ipairs(tracks) do
    local wav = "input" .. i .. ".wav"
    M.spit(dir .. "/interchange/" .. name .. "/audiofiles/" .. wav, M.slurp(t.wav))
    local first = nextId
    for c = 0, t.channels - 1 do
      table.insert(sources, '<Source name="' .. wav .. '" type="audio" flags="" id="' .. nextId
        .. '" channel="' .. c .. '" origin=""/>')
      nextId = nextId + 1
    end
    table.insert(regions, region(nextId, "input" .. i, length, first, t.channels, 1))
    put('(<Playlist [^>]*orig%-track%-id="' .. t.id .. '"[^>]*)/>',
      "%1>" .. region(nextId + 1, "input" .. i, length, first, t.channels, 0) .. "</Playlist>",
      "empty playlist for track " .. t.id)
    nextId = nextId + 2
  end
  put("<Sources/>", "<Sources>" .. table.concat(sources) .. "</Sources>", "empty source list")
  put("<Regions/>", "<Regions>" .. table.concat(regions) .. "</Regions>", "empty region list")
  put("<Locations/>", '<Locations><Location id="' .. nextId .. '" name="session" start="a0" end="'
    .. length .. '" flags="IsSessionRange" locked="0" timestamp="0" cue="0"/></Locations>',
    "empty location list")
  M.spit(file, xml)
end

return M
