-- Drives a headless Ardour session with Tarvolo on the dummy backend (run by scripts/host-ardour.sh).
--
--   ardour7-lua tarvolo-session.lua create FORMAT SESSION-DIR EXPORT-DIR PRESET-ID
--   ardour7-lua tarvolo-session.lua reopen FORMAT SESSION-DIR EXPORT-DIR PRESET-ID
--
-- create: records a stereo noise take on two tracks, exports it dry, inserts Tarvolo (FORMAT is LV2
-- or VST3) on both, sets parameters through Ardour's controls, automates the level of the first,
-- exports each track alone, saves and closes. reopen: loads the saved session, prints what its
-- controls read, exports again. Lines starting "check " are read by the shell script; any failure
-- prints "FAILED: <step>: <reason>" and quits with status 1.

function print (...)
  local t = {}
  for i = 1, select ("#", ...) do t[#t + 1] = tostring ((select (i, ...))) end
  io.stderr:write (table.concat (t, "\t") .. "\n")
end

local mode, format, session_dir, export_dir, preset_id = arg[1], arg[2], arg[3], arg[4], arg[5]
local uri = "https://olvrin.audio/plugins/tarvolo"
local rate = 48000
local take_seconds = 4.0

local function fail (step, reason)
  print ("FAILED: " .. step .. ": " .. reason)
  os.exit (1)
end

if (mode ~= "create" and mode ~= "reopen") or (format ~= "LV2" and format ~= "VST3") or not preset_id then
  fail ("arguments", "usage: tarvolo-session.lua create|reopen LV2|VST3 SESSION-DIR EXPORT-DIR PRESET-ID")
end

-- Settings made through Ardour's controls, in the parameter's own units. The fixed track's
-- output does not depend on the LFO start phases: mix 0 passes the dry signal, then the level
-- and the limiter (off). The chorus track sounds different from instance to instance.
local settings = {
  fixed = {
    { id = "mix", name = "Mix", value = 0.0, lo = 0, hi = 1 },                              -- percentage
    { id = "safeLimiterMode", name = "Limiter Mode", value = 0, lo = 0, hi = 2 },           -- choice
    { id = "powerTwo", name = "Two Power", value = 0, lo = 0, hi = 1 },                     -- switch
    { id = "level", name = "Level", value = -3.0, lo = -24, hi = 24 },                      -- dB, automated
  },
  chorus = {
    { id = "mix", name = "Mix", value = 0.6, lo = 0, hi = 1 },
    { id = "waveformOne", name = "One Waveform", value = 1, lo = 0, hi = 4 },
    { id = "tarvOne", name = "One Tarv", value = 0, lo = 0, hi = 1 },
    { id = "tilt", name = "Tilt", value = 3.0, lo = -12, hi = 12 },
  },
}

local automated = settings.fixed[4]

-- The level lane of the fixed track: plateaus at -12, 0 and -6 dB with short ramps between.
local lane = { { 0.0, -12 }, { 1.2, -12 }, { 1.4, 0 }, { 2.6, 0 }, { 2.8, -6 }, { take_seconds + 1, -6 } }

-- LV2 controls take plain values, VST3 controls normalised ones (all ranges here are linear).
local function to_control (s, plain)
  if format == "LV2" then return plain end
  return (plain - s.lo) / (s.hi - s.lo)
end

local function from_control (s, v)
  if format == "LV2" then return v end
  return s.lo + v * (s.hi - s.lo)
end

local function wait (seconds) ARDOUR.LuaAPI.usleep (math.floor (seconds * 1000000)) end

local function start_engine ()
  ARDOUR.config ():set_hide_dummy_backend (false)
  if AudioEngine:set_backend ("None (Dummy)", "", "") == nil then fail ("engine", "no dummy backend") end
  if AudioEngine:set_device_name ("Gaussian White Noise") ~= 0 then
    fail ("engine", "the dummy backend has no noise generator: " .. AudioEngine:get_last_backend_error ())
  end
  AudioEngine:set_sample_rate (rate)
  if AudioEngine:start (false) ~= 0 or not AudioEngine:running () then
    fail ("engine", "the dummy backend did not start: " .. AudioEngine:get_last_backend_error ())
  end
  -- Listing also makes Ardour read the VST3 scanner's cache.
  local wanted = format == "LV2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3
  for p in ARDOUR.LuaAPI.list_plugins ():iter () do
    if p.name == "Tarvolo" and p.type == wanted then return end
  end
  fail ("plug-in list", "Ardour lists no " .. format .. " plug-in named Tarvolo")
end

local function control_for (insert, s)
  local au = insert:to_automatable ()
  if format == "VST3" then
    local pl = insert:plugin (0)
    for i = 0, pl:parameter_count () - 1 do
      if pl:parameter_label (i) == s.name then
        return au:automation_control (Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, i), false)
      end
    end
  else
    local suffix = ":" .. s.id
    for param in au:all_automatable_params ():iter () do
      local ac = au:automation_control (param, false)
      local n = ac:name ()
      if n:sub (-#suffix) == suffix and n:find (uri, 1, true) then return ac end
    end
  end
  fail ("controls", "Ardour shows no control for " .. s.id .. " (" .. s.name .. ")")
end

local function tarvolo_on (track)
  local p = track:nth_plugin (0)
  if p:isnil () then fail ("reopen", "track " .. track:name () .. " has no plug-in after reopening") end
  return p:to_insert ()
end

local function export (session, name)
  local e = session:simple_export ()
  if not e:set_preset (preset_id) then fail ("export " .. name, "Ardour found no export preset " .. preset_id) end
  e:set_folder (export_dir)
  e:set_name (name)
  if not e:check_outputs () then fail ("export " .. name, "the session has no master outputs to export") end
  if not e:run_export () then fail ("export " .. name, "Ardour's export failed or was aborted") end
  print ("exported " .. name)
end

local function solo_export (session, tracks, which, name)
  for key, t in pairs (tracks) do
    t:mute_control ():set_value (key == which and 0 or 1, PBD.GroupControlDisposition.NoGroup)
  end
  wait (0.2)
  export (session, name)
end

-- What each control should read: the value set, or under automation playback its lane's value at
-- the transport position.
local function print_controls (session, tracks, step)
  for _, key in ipairs ({ "fixed", "chorus" }) do
    local insert = tarvolo_on (tracks[key])
    for _, s in ipairs (settings[key]) do
      local ac = control_for (insert, s)
      local expect = s.value
      if ac:automation_state () == ARDOUR.AutoState.Play then
        expect = from_control (s, ac:alist ():eval (Temporal.timepos_t (session:transport_sample ())))
      end
      print (string.format ("check %s %s %s expect=%.6g reads=%.6g", step, key, s.id, expect,
                            from_control (s, ac:get_value ())))
    end
  end
end

start_engine ()

if mode == "create" then
  local s = create_session (session_dir, "tarvolo", rate)
  if not s then fail ("create session", "Ardour could not create " .. session_dir) end
  local tracks = {}
  for _, key in ipairs ({ "fixed", "chorus" }) do
    local tl = s:new_audio_track (2, 2, nil, 1, key, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
    if tl:size () ~= 1 then fail ("create session", "Ardour could not add the track " .. key) end
    tracks[key] = tl:front ()
    tracks[key]:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
  end

  -- Both tracks record the same generated noise from the dummy inputs.
  wait (0.3)
  s:maybe_enable_record (false)
  s:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
  wait (take_seconds)
  if not s:actively_recording () then fail ("record", "the transport did not record") end
  s:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
  wait (0.5)
  s:disable_record (false, false)
  for _, t in pairs (tracks) do t:rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup) end
  if s:current_end_sample () - s:current_start_sample () < (take_seconds - 1) * rate then
    fail ("record", "the take is only " .. (s:current_end_sample () - s:current_start_sample ()) .. " frames long")
  end
  print ("recorded " .. (s:current_end_sample () - s:current_start_sample ()) .. " frames")
  solo_export (s, tracks, "fixed", "dry")

  for _, key in ipairs ({ "fixed", "chorus" }) do
    local p = ARDOUR.LuaAPI.new_plugin (s, format == "LV2" and uri or "Tarvolo", format == "LV2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3, "")
    if p:isnil () then fail ("insert", "Ardour did not find the " .. format .. " plug-in") end
    if tracks[key]:add_processor_by_index (p, 0, nil, true) ~= 0 then fail ("insert", "Ardour could not insert the " .. format .. " plug-in") end
    local insert = p:to_insert ()
    for _, st in ipairs (settings[key]) do
      control_for (insert, st):set_value (to_control (st, st.value), PBD.GroupControlDisposition.NoGroup)
    end
  end
  wait (0.3)
  print_controls (s, tracks, "set")

  local level = control_for (tarvolo_on (tracks.fixed), automated)
  local list = level:alist ()
  for _, point in ipairs (lane) do
    list:add (Temporal.timepos_t (math.floor (point[1] * rate)), to_control (automated, point[2]), false, true)
  end
  level:set_automation_state (ARDOUR.AutoState.Play)
  wait (0.2)

  solo_export (s, tracks, "fixed", "fixed-1")
  solo_export (s, tracks, "chorus", "chorus-1")
  for _, t in pairs (tracks) do t:mute_control ():set_value (0, PBD.GroupControlDisposition.NoGroup) end
  wait (0.2)
  if s:save_state ("", false, false, false, false, false) ~= 0 then fail ("save", "Ardour could not save the session") end
  print ("saved")
  close_session ()
else
  local s = load_session (session_dir, "tarvolo")
  if not s then fail ("reopen", "Ardour could not load the session in " .. session_dir) end
  local tracks = { fixed = s:route_by_name ("fixed"):to_track (), chorus = s:route_by_name ("chorus"):to_track () }
  if tracks.fixed:isnil () or tracks.chorus:isnil () then fail ("reopen", "the session lost a track") end
  wait (0.5)
  print_controls (s, tracks, "reopened")
  local level = control_for (tarvolo_on (tracks.fixed), automated)
  if level:automation_state () ~= ARDOUR.AutoState.Play then fail ("reopen", "the level lane is no longer played") end
  for _, point in ipairs (lane) do
    local t = math.floor (point[1] * rate)
    print (string.format ("check lane %d level expect=%.6g reads=%.6g", t, point[2],
                          from_control (automated, level:alist ():eval (Temporal.timepos_t (t)))))
  end
  solo_export (s, tracks, "fixed", "fixed-2")
  solo_export (s, tracks, "chorus", "chorus-2")
  close_session ()
end
quit ()
