-- The largest singular value (the 2-norm) of the infinite matrix A(i,j) = 1/((i+j)(i+j+1)/2+i+1)
-- cut to 170 x 170, by ten rounds of the power method on A'A.
local function cell(i, j)
  local d = i + j
  return 1.0 / (d * (d + 1) // 2 + i + 1)
end
local function multiplyav(n, src, dst)
  for i = 0, n - 1 do
    local s = 0.0
    for j = 0, n - 1 do s = s + cell(i, j) * src[j] end
    dst[i] = s
  end
end
local function multiplyatv(n, src, dst)
  for i = 0, n - 1 do
    local s = 0.0
    for j = 0, n - 1 do s = s + cell(j, i) * src[j] end
    dst[i] = s
  end
end
local function multiplyatav(n, src, dst, w)
  multiplyav(n, src, w)
  multiplyatv(n, w, dst)
end
local n = 170
local u, v, w = {}, {}, {}
for i = 0, n - 1 do u[i] = 1.0 end
for k = 1, 10 do
  multiplyatav(n, u, v, w)
  multiplyatav(n, v, u, w)
end
local vbv, vv = 0.0, 0.0
for i = 0, n - 1 do
  vbv = vbv + u[i] * v[i]
  vv = vv + v[i] * v[i]
end
print(math.floor(math.sqrt(vbv / vv) * 10000))
