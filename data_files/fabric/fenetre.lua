-- A window: a frame of four bars around a pane of glass, built at the element's size (width x,
-- height y, depth z). Old documents' FENETRE50 elements become this element when they are read.
local fenetre = {}

function fenetre.OnTransfo(e)
  e:clear()
  local s = e:getSize()
  if not (s.x > 0 and s.y > 0 and s.z > 0) then
    return
  end
  -- The build matrix undoes the placement's scale: coordinates below are at the element's size.
  e:scale(1 / s.x, 1 / s.y, 1 / s.z)
  local f = math.min(s.x, s.y) * 0.08
  local function block(x, y, w, h, z, depth)
    e:pushMatrix()
    e:translate(x, y, z)
    e:scale(w, h, depth)
    e:call("box")
    e:popMatrix()
  end
  -- The frame in the element's own colour, one solid (the outline less the opening), the pane in
  -- the glass material.
  local previous = e:useColor(0)
  e:cut({{v = {{0, 0, 0}, {s.x, 0, 0}, {s.x, s.y, 0}, {0, s.y, 0}}, extrude = s.z}},
        {{v = {{f, f, -1}, {s.x - f, f, -1}, {s.x - f, s.y - f, -1}, {f, s.y - f, -1}}, extrude = s.z + 2}})
  e:useColor("glass")
  block(f, f, s.x - 2 * f, s.y - 2 * f, s.z * 0.45, s.z * 0.1)
  e:useColor(previous)
end

return {fenetre = fenetre}
