-- A recursive quicksort (middle pivot, Hoare partition) of 200000 integers
-- in a table, then a checksum of the sorted cells weighted by position.
local function quicksort(a, lo, hi)
  if lo >= hi then return end
  local p = a[(lo + hi) // 2]
  local i, j = lo, hi
  while i <= j do
    while a[i] < p do i = i + 1 end
    while a[j] > p do j = j - 1 end
    if i <= j then
      a[i], a[j] = a[j], a[i]
      i, j = i + 1, j - 1
    end
  end
  quicksort(a, lo, j)
  quicksort(a, i, hi)
end
local n, x, a = 200000, 2024, {}
for i = 0, n - 1 do
  x = (x * 1103515245 + 12345) & 0x7fffffff
  a[i] = x % 1000000
end
quicksort(a, 0, n - 1)
local s = 0
for i = 0, n - 1 do s = s + a[i] * i end
print(s)
