-- The Takeuchi function, a deep tree of small recursive calls with three
-- parameters, run over a few argument triples.
local function tak(x, y, z)
  if y >= x then return z end
  return tak(tak(x - 1, y, z), tak(y - 1, z, x), tak(z - 1, x, y))
end
local sum, line = 0, ""
for i = 0, 3 do
  local r = tak(21 + i, 14, 7)
  sum = sum + r
  line = line .. r .. " "
end
print(line .. sum)
