-- Scores drawn from a congruential generator sorted into grades by an
-- if/elseif chain using every comparison, flag bits tested, and a small
-- accumulator machine driven by the draw's high bits.
local x, last, acc = 42, -1, 0
local ga, gb, gc, gd, ge, gf = 0, 0, 0, 0, 0, 0
local perfect, changed, flagged, even, teens = 0, 0, 0, 0, 0
for i = 0, 1499999 do
  x = (x * 1103515245 + 12345) & 0x7fffffff
  local score = x % 101
  if score >= 90 then ga = ga + 1
  elseif score > 75 then gb = gb + 1
  elseif score >= 60 then gc = gc + 1
  elseif score < 30 then gf = gf + 1
  elseif score <= 40 then ge = ge + 1
  else gd = gd + 1
  end
  if score == 100 then perfect = perfect + 1 end
  if score ~= last then changed = changed + 1 end
  if x & 0x100 ~= 0 then flagged = flagged + 1 end
  if score & 1 == 0 then even = even + 1 end
  if score > 12 and score < 20 then teens = teens + 1 end
  last = score
  local op = (x >> 20) % 6
  if op == 0 then acc = acc + score
  elseif op == 1 then acc = acc - score
  elseif op == 2 then acc = acc ~ score
  elseif op == 3 then acc = (acc * 3) & 0xffffff
  elseif op == 4 then acc = acc >> 1
  else acc = acc + 1
  end
end
print(ga .. " " .. gb .. " " .. gc .. " " .. gd .. " " .. ge .. " " .. gf)
print(perfect .. " " .. changed .. " " .. flagged .. " " .. even .. " " .. teens .. " " .. acc)
