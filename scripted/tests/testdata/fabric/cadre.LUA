-- A frame with a bevelled moulding, a capped rod, a holed panel and a cut: every building
-- method and shape command of scripted mesh elements.
local cadre = {}

-- Geometry is built at the element's size: the build matrix undoes the placement's scale.
local function atSize(e)
  local s = e:getSize()
  e:scale(1 / s.x, 1 / s.y, 1 / s.z)
  return s
end

function cadre.OnTransfo(e)
  e:clear("v")
  e:setFlags("")
  local size = atSize(e)
  e:defColorStock(2)
  e:setColor(1, Color(0.55, 0.35, 0.2))
  e:setColor(2, Color(0.9, 0.85, 0.7))
  local previous = e:useColor(1)
  -- moulding around the frame, then a flat panel inside it
  e:call("border-flat-xz", {{0, 0}, {0.05, 0.02}, {0.1, 0.02}})
  e:call("border-smooth-xz", {{0.1, 0.02}, {0.12, 0.0}})
  e:useColor(previous)
  e:call("rectangle", {0.12, 0.12, 0}, size.x - 0.24, size.y - 0.24)
  e:call("vert-jamb", 0.01, 0, 0.02, 0.01)
  e:call("join", {0.2, 0.5, 0.001}, {0.8, 0.5, 0.001}, 0.01)
  e:pushMatrix()
  e:translate(0.5, 0.5, 0.05)
  e:scale(0.1, 0.1, 0.1)
  e:rotate("z", 0.5)
  e:rotate({0, 0, 1}, -0.5)
  e:call("box")
  e:multMatrix(Mat3())
  local m = e:readMatrix()
  e:loadIdentity()
  e:loadMatrix(m)
  e:popMatrix()
  e:setSize(e:getSize()) -- the size it has: no change
  e:call("cylinder", {0.5, 0, 0.1}, {0.5, size.y, 0.1}, 0.01, "tb", 12)
  -- a skirt up to the frame's outer edge (the profile runs with the material on its left)
  e:call("offset1", {{0, 0}, {size.x, 0}, {size.x, size.y}, {0, size.y}}, {{0, -0.01}, {0, 0}, {0.005, 0}}, {{1, 2}})
  -- a holed panel by hand: outer square, inner square
  e:pushMatrix()
  e:translate(0, 0, 0.03)
  e:normal(0, 0, 1)
  e:texCoord()
  e:Begin("P")
  e:pd(0.2, 0.2) e:pd(0.4, 0.2) e:pd(0.4, 0.4) e:pd(0.2, 0.4)
  e:pu(0.25, 0.25) e:pd(0.25, 0.35) e:pd(0.35, 0.35) e:pd(0.35, 0.25)
  e:End()
  e:texCoord(0, 0)
  local a = e:vertex(0.6, 0.2, 0)
  e:texCoord("r")
  local b = e:vertex({0.8, 0.2, 0})
  local c = e:vertex(0.8, 0.4)
  e:Begin("t") e:index(a) e:index(b) e:index(c) e:End()
  -- beside the triangle, from a copy of its first corner
  e:face("q", {e:vertex(a), c, e:vertex(0.7, 0.45), e:vertex(0.6, 0.4)})
  e:interpolateNormals()
  e:attractor(a)
  e:attractor(0.8, 0.4)
  e:popMatrix()
  -- a holed block standing on the panel, clear of the other parts
  e:cut({{v = {{0.6, 1, 0}, {0.7, 1, 0}, {0.7, 1.1, 0}, {0.6, 1.1, 0}}, extrude = 0.1}},
        {{v = {{0.62, 1.02, -1}, {0.68, 1.02, -1}, {0.68, 1.08, -1}, {0.62, 1.08, -1}}, extrude = 3}})
  assert(e:getVertexAttractor(1) ~= nil and e:getVertex(e:getNextIndex() - 1) ~= nil)
  assert(e:getColorStockCount() == 2 and e:getFileName() == "fabric/cadre" and e:getTypeName() == "cadre")
  e:set("builds", (e:get("builds", 0) or 0) + 1)
end

function cadre.CanModify(e) return true end

function cadre.OnModify(e)
  e:set("width", 0.07)
  e:refresh()
  return true
end

-- A rod with both caps, along the element's height.
local tige = {}
function tige.OnTransfo(e)
  e:clear()
  local s = atSize(e)
  e:defColorStock(1, Color(0.3, 0.4, 0.8))
  e:useColor(1)
  e:call("cylinder", {s.x / 2, 0, s.z / 2}, {s.x / 2, s.y, s.z / 2}, s.x / 2, "tb", 24)
end

-- A panel with a square window, filled as a polygon with a hole.
local panneau = {}
function panneau.OnTransfo(e)
  e:clear()
  local s = atSize(e)
  e:normal(0, 0, 1)
  e:Begin("P")
  e:pd(0, 0) e:pd(s.x, 0) e:pd(s.x, s.y) e:pd(0, s.y)
  e:pu(s.x * 0.3, s.y * 0.3) e:pd(s.x * 0.3, s.y * 0.7) e:pd(s.x * 0.7, s.y * 0.7) e:pd(s.x * 0.7, s.y * 0.3)
  e:End()
end

-- A block with a through hole, by the solid difference.
local decoupe = {}
function decoupe.OnTransfo(e)
  e:clear()
  local s = atSize(e)
  e:cut({{v = {{0, 0, 0}, {s.x, 0, 0}, {s.x, s.y, 0}, {0, s.y, 0}}, extrude = s.z}},
        {{v = {{s.x * 0.3, s.y * 0.3, -1}, {s.x * 0.7, s.y * 0.3, -1}, {s.x * 0.7, s.y * 0.7, -1},
               {s.x * 0.3, s.y * 0.7, -1}}, extrude = s.z + 2}})
end

return {cadre = cadre, tige = tige, panneau = panneau, decoupe = decoupe}
