-- Cabinet schema script: a carcass of panels placed one by one, for the schema ":CAISSON n".
-- The body fills o (o.box its size W, H, D; o.vars its thicknesses; o.param0.. the words after
-- the script name) and calls o.panel() once per panel with o.orient, o.pos, o.size, o.ref.
-- n (o.param0, default 1) shelves are spread evenly between the bottom and the top.
local W, H, D = o.box.x, o.box.y, o.box.z
local ep, ee, ef = o.vars.ep, o.vars.ee, o.vars.ef
local shelves = math.tointeger(tonumber(o.param0 or "1") or 1) or 1
if shelves < 0 then shelves = 0 end
if shelves > 16 then shelves = 16 end

local function panel(orient, ref, pos, size, vein)
  o.orient, o.ref, o.rem, o.material = orient, ref, "", ""
  o.pos, o.size, o.vein = pos, size, vein or 1
  o.panel()
end

-- Sides: turned about Y, the panel's x along the depth, its z the thickness.
panel("L", "JL", Vec3(0, 0, 0), Vec3(D, H, ep))
panel("R", "JR", Vec3(0, 0, 0), Vec3(D, H, ep))
-- Bottom and top: turned about X, the panel's y along the depth.
panel("B", "FOND", Vec3(ep, 0, 0), Vec3(W - 2 * ep, D, ep))
panel("T", "TOP", Vec3(ep, 0, 0), Vec3(W - 2 * ep, D, ep))
-- Back, unturned at the rear.
panel("X", "DOS", Vec3(ep, ep, 0), Vec3(W - 2 * ep, H - 2 * ep, ef), 0)
-- Shelves.
local gap = (H - 2 * ep - shelves * ee) / (shelves + 1)
for i = 1, shelves do
  local y = ep + i * gap + (i - 1) * ee
  panel("B", "ETAG", Vec3(ep, y, ef), Vec3(W - 2 * ep, D - ef, ee))
end
