-- Text records "item<n>;<value>;w<tag>" built by concatenation, measured,
-- searched for a field starting with 7 whose digits are cut out and read
-- back, upper-cased, and every thousandth one kept.
local x, total, hits, sum, ends = 5, 0, 0, 0, 0
local kept = ""
for i = 0, 199999 do
  x = (x * 1103515245 + 12345) & 0x7fffffff
  local v = x % 9000 + 1000
  local line = "item" .. i .. ";" .. v .. ";w" .. v % 97
  total = total + #line
  local p = line:find(";7", 1, true)
  if p then
    hits = hits + 1
    sum = sum + tonumber(line:sub(p + 1, p + 4))
  end
  line = line:upper()
  ends = ends + line:byte(1) + line:byte(-1)
  if i % 1000 == 999 then kept = line end
end
print(total .. " " .. hits .. " " .. sum .. " " .. ends)
print(kept)
