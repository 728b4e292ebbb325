-- Keyframe angles (8192 to the turn) from a congruential generator, each
-- pair made ready for interpolation (the shorter way round, one of them
-- lifted by a turn), then blended at the half and the quarter.
local function prepinterpolang(a1, a2)
  a1, a2 = a1 & 8191, a2 & 8191
  if a1 - a2 > 4096 then
    a2 = a2 + 8192
  elseif a2 - a1 > 4096 then
    a1 = a1 + 8192
  end
  return a1, a2
end
local x, wraps, sum, mix = 7, 0, 0, 0
for i = 0, 999999 do
  x = (x * 1103515245 + 12345) & 0x7fffffff
  local a1 = (x >> 8) & 8191
  x = (x * 1103515245 + 12345) & 0x7fffffff
  local a2 = (x >> 8) & 8191
  a1, a2 = prepinterpolang(a1, a2)
  if a1 >= 8192 or a2 >= 8192 then wraps = wraps + 1 end
  local m = ((a1 + a2) // 2) & 8191
  local q = ((a1 * 3 + a2) // 4) & 8191
  sum = (sum + m) & 0xfffffff
  mix = mix ~ q
end
print(wraps .. " " .. sum .. " " .. mix)
