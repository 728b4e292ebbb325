-- A 64-bit FNV-1a hash of three million bytes drawn from a 31-bit
-- congruential generator, with a long checksum of the draws weighted by
-- their positions.
local h, prime, s, x = 0xcbf29ce484222325, 1099511628211, 0, 12345
for i = 0, 2999999 do
  x = (x * 1103515245 + 12345) & 0x7fffffff
  local b = (x >> 16) & 255
  h = (h ~ b) * prime
  s = s + i * x - b
end
print(h)
print(s)
