-- Happy numbers below a bound, walked downwards and skipping multiples of
-- seven: each number's digits squared and summed until the walk reaches 1
-- or the cycle through 4. Then a strided sum with bounds and step held in
-- variables.
local limit = 150000
local count, steps = 0, 0
for n = limit, 1, -1 do
  if n % 7 == 0 then goto continue end
  local v = n
  repeat
    local s = 0
    while v > 0 do
      local d = v % 10
      s = s + d * d
      v = v // 10
    end
    v = s
    steps = steps + 1
    if v == 1 then break end
  until v == 4
  if v == 1 then count = count + 1 end
  ::continue::
end
local lo, hi, stride = 5, limit * 4, 3
local sum = 0
for i = lo, hi, stride do sum = sum + i % 1000 end
for i = hi, lo + 1, -stride do sum = sum - 1 end
print(count .. " " .. steps .. " " .. sum)
