-- The midpoint rule over 2000 strips of 1000 steps each for three integrals
-- on [0,1]: 4/(1+x*x) (pi), 1/(1+x) (ln 2) and sqrt(x) (2/3), printed in
-- thousandths.
local sqrt, floor = math.sqrt, math.floor
local h = 1.0 / 2000000
local s1, s2, s3 = 0.0, 0.0, 0.0
for c = 0, 1999 do
  local p1, p2, p3 = 0.0, 0.0, 0.0
  for j = 0, 999 do
    local x = (c * 1000 + j + 0.5) * h
    p1 = p1 + 4.0 / (x * x + 1.0)
    p2 = p2 + 1.0 / (x + 1.0)
    p3 = p3 + sqrt(x)
  end
  s1 = s1 + p1 * h
  s2 = s2 + p2 * h
  s3 = s3 + p3 * h
end
print(floor(s1 * 1000) .. " " .. floor(s2 * 1000) .. " " .. floor(s3 * 1000))
