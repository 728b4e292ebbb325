-- A buffer of 16-bit sound samples, filled from a congruential generator,
-- amplified with clipping four times over in place; then the high bytes
-- stored in an 8-bit picture and counted in a 256-cell histogram.
local n, x = 250000, 99
local sound, picture, hist = {}, {}, {}
for b = 0, 255 do hist[b] = 0 end
for i = 0, n - 1 do
  x = (x * 1103515245 + 12345) & 0x7fffffff
  sound[i] = (((x >> 12) & 0xffff) - 32768) // 4
end
local clipped = 0
for pass = 0, 3 do
  for i = 0, n - 1 do
    local v = sound[i] * 3 // 2
    if v > 32767 then
      v = 32767
      clipped = clipped + 1
    elseif v < -32768 then
      v = -32768
      clipped = clipped + 1
    end
    sound[i] = v
  end
end
local sum = 0
for i = 0, n - 1 do
  local v = sound[i]
  sum = sum + v
  picture[i] = (v & 0xffff) >> 8
end
for i = 0, n - 1 do
  local b = picture[i]
  hist[b] = hist[b] + 1
end
local best, bestb = 0, 0
for b = 0, 255 do
  if hist[b] > best then best, bestb = hist[b], b end
end
print(clipped .. " " .. sum .. " " .. bestb .. " " .. best)
