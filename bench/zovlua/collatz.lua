-- The longest Collatz chain for starting values below 60000, each chain's
-- length counted by a helper function.
local function chainlength(start)
  local v, steps = start, 1
  while v ~= 1 do
    if v & 1 == 0 then v = v // 2 else v = v * 3 + 1 end
    steps = steps + 1
  end
  return steps
end
local best, bestn, total = 0, 0, 0
for n = 1, 59999 do
  local len = chainlength(n)
  total = total + len
  if len > best then best, bestn = len, n end
end
print(bestn .. " " .. best .. " " .. total)
