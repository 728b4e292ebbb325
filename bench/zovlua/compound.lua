-- Integer mixing with every compound update: a running checksum of a
-- congruential sequence, the way a save-file or network checksum is kept.
local a, b, c, d, e, f = 1, 0, 0, 0, 7, 0
for i = 1, 2000000 do
  a = (a * 31 + i) % 1000003
  b = (b + a) & 0xfffff
  c = ((c ~ a) << 1) & 0x7fffffff
  c = c ~ (a >> 3)
  d = (d - a + 1000003) % 1000003
  e = ((e + i) * 3 // 2) & 0xffffff
  f = (f | a) & b
end
print(a .. " " .. b .. " " .. c)
print(d .. " " .. e .. " " .. f)
