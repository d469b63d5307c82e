-- A group module (LGROUP3D): shelves of fixed thickness that fill the element's size (a box is
-- given by its corner and its size).
return {
  etagere = {
    OnTransfo = function(e)
      local size = e:getSize()
      local list = e:getAtomList()
      list:listSetEmpty()
      local count = e:get('count', 3)
      for i = 0, count - 1 do
        local z = (size.z - 0.05) * i / (count - 1)
        list:listAddTail(Atom('BOX3D', {0.05, 0, z}, {size.x - 0.1, size.y, 0.05}))
      end
      list:listAddTail(Atom('BOX3D', {0, 0, 0}, {0.05, size.y, size.z}))
      list:listAddTail(Atom('BOX3D', {size.x - 0.05, 0, 0}, {0.05, size.y, size.z}))
    end,
  },
}
