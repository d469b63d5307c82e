-- Definitions of drawn elements (LUA3D): each table draws in real units, the size given by its
-- placement.

-- A block with a top of fixed thickness (0.2).
Bloc = {
  OnSize = function(e, s) return Vec3(s.x, s.y, s.z + 0.2) end,
  OnModify = function(e)
    -- Twice as high: the drawing must be made again at the new size.
    e:setMatrix(e:getMatrix():scale(1, 1, 2))
    return 1
  end,
  OnDraw = function(o, s)
    o:push() o:scale(s) o:drawPara('z') o:pop()
    o:scale(s.x, s.y, 0.2) o:transZ(s.z) o:drawPara('x')
  end,
}

-- A rod along x, capped, and four thin rods around it.
Tube = {
  OnDraw = function(o, s)
    o:push() o:scale(s.x, s.y / 2, s.z / 2) o:trans(0, 0, 0) o:drawCylinder('c') o:pop()
    for i = 0, 3 do
      o:push() o:scale(s.x, 0.05, 0.05) o:trans(0, s.y / 2 + 0.05, 0) o:rotX(90 * i) o:drawCylinder('c') o:pop()
    end
  end,
}

-- A capped prism over a five-point outline, and the outline drawn flat beside it.
Prisme = {
  OnDraw = function(o, s)
    local a = o:arrayXY({0, 0, s.x, 0, s.x, s.y / 2, s.x / 2, s.y, 0, s.y / 2})
    o:drawPrism(a, 'lc', s.z)
    o:transX(s.x + 0.2) o:drawPolygon(a)
  end,
}
