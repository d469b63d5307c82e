-- Cases for geo_oracle.py: random polygons with holes on a 1/1024 grid (exact in single
-- precision), the module's answers beside them, all as one JSON text (the chunk's result).
math.randomseed(20261219)

local function grid(v) return math.floor(v * 1024 + 0.5) / 1024 end

-- A star-shaped contour of n corners about (cx, cy), radii r × (1 ± jitter), counter-clockwise.
local function star(cx, cy, r, n, jitter)
  local c = {}
  for i = 1, n do
    local a = (i - 1 + 0.3 * math.random()) * 2 * math.pi / n
    local radius = r * (1 + jitter * (2 * math.random() - 1))
    c[i] = {grid(cx + radius * math.cos(a)), grid(cy + radius * math.sin(a))}
  end
  return c
end

local function reversed(c)
  local r = {}
  for i = #c, 1, -1 do r[#r + 1] = c[i] end
  return r
end

-- A boundary with two small holes well inside it (given clockwise, as holes are read).
local function withHoles(cx, cy, r, n, jitter)
  return {star(cx, cy, r, n, jitter), reversed(star(cx - 0.4 * r, cy, 0.15 * r, 8, 0.2)),
          reversed(star(cx + 0.4 * r, cy + 0.1 * r, 0.12 * r, 9, 0.2))}
end

local function json(v)
  if type(v) == "number" then return string.format("%.17g", v) end
  if type(v) == "string" then return string.format("%q", v) end
  if type(v) == "boolean" then return tostring(v) end
  local parts = {}
  if v[1] ~= nil or next(v) == nil then
    for _, x in ipairs(v) do parts[#parts + 1] = json(x) end
    return "[" .. table.concat(parts, ",") .. "]"
  end
  for key, x in pairs(v) do parts[#parts + 1] = string.format("%q", key) .. ":" .. json(x) end
  return "{" .. table.concat(parts, ",") .. "}"
end

local cases = {}
local function add(case) cases[#cases + 1] = case end

-- booleans: four operations over pairs of overlapping polygons with holes
for k = 1, 6 do
  local a = withHoles(0, 0, 10, 10 + k, 0.35)
  local b = withHoles(6 + k * 0.5, 3, 8, 7 + k, 0.35)
  for _, op in ipairs({"*", "+", "-", "x"}) do
    add({kind = "clip", op = op, a = a, b = b, result = geo.clipPolyPolyg2(a, b, op)})
  end
end
-- offsets (mild corners, so that the miter limit of 3 never cuts a corner), both directions
for k = 1, 4 do
  local a = withHoles(0, 0, 10, 12, 0.08)
  for _, d in ipairs({0.75, -0.6}) do
    add({kind = "miter", delta = d, a = a, result = geo.offsetPolyPolyg2(a, d)})
    add({kind = "round", delta = d, a = a, result = geo.offsetPolyPolyg2(a, d, "round")})
  end
end
-- simplification of self-crossing contours: corners in random order
for k = 1, 6 do
  local c = {}
  for i = 1, 7 + k do c[i] = {grid(20 * math.random() - 10), grid(20 * math.random() - 10)} end
  add({kind = "simplify", ring = c, result = geo.simplifyPolyPolyg2({c})})
end
-- signed areas and points off the boundary
for k = 1, 6 do
  local c = star(k, -k, 5 + k, 9 + 3 * k, 0.5)
  if k % 2 == 0 then c = reversed(c) end
  local points, inside = {}, {}
  for i = 1, 60 do
    local x, y = grid(k + 24 * math.random() - 12), grid(-k + 24 * math.random() - 12)
    points[i] = {x, y}
    inside[i] = geo.pointInsidePolyg2(c, x, y)
  end
  add({kind = "area", ring = c, area = geo.areaPolyg2(c), points = points, inside = inside})
end
-- parallel outlines of single closed outlines (counter-clockwise: a positive delta goes outward),
-- convex and concave, at distances that fold no edge: the full distance is taken everywhere (the
-- pentagon and the hexagon came out narrower, 0.253 for 0.3 and 0.0375 for 0.1)
local function regular(n, r, turn)
  local c = {}
  for i = 1, n do
    local a = turn + (i - 1) * 2 * math.pi / n
    c[i] = {r * math.cos(a), r * math.sin(a)}
  end
  return c
end
local function wavy(n)
  local c = {}
  for i = 1, n do
    local t = (i - 1) * 2 * math.pi / n
    local r = 10 + math.sin(7 * t)
    c[i] = {r * math.cos(t), r * math.sin(t)}
  end
  return c
end
local outlines = {
  {regular(5, 1, math.pi / 2), {0.3, -0.2}},                        -- convex
  {regular(6, 1, 0), {0.1, -0.3}},
  {regular(5, 1, 0.3), {0.3, -0.2}},
  {regular(6, 1, 0.1), {0.1, -0.3}},
  {regular(7, 3, 0), {1.5, -1}},
  {{{0, 0}, {4, 0}, {4, 3}, {0, 3}}, {0.5, -1}},
  {{{0, 0}, {5, 1}, {6, 4}, {2, 5}, {-1, 2}}, {0.7, -0.8}},
  {{{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 3}, {0, 3}}, {0.25, -0.3}}, -- concave: an L
  {{{0, 0}, {6, 0}, {6, 4}, {4, 4}, {4, 2}, {2, 2}, {2, 4}, {0, 4}}, {0.4, -0.5}}, -- a U
  {star(0, 0, 5, 9, 0.25), {0.2, -0.2}},
  {wavy(400), {0.5, -0.4}},
}
for _, o in ipairs(outlines) do
  for _, d in ipairs(o[2]) do
    add({kind = "outline", delta = d, ring = o[1], result = geo.offsetPolyg2(o[1], d)})
  end
end
return json(cases)
