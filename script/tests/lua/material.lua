-- Color with the program's material services: the text form, presets, ".TEX" descriptions and the
-- texture table (texture folder of the test; graniteId is the id of stone/granite.png in it).

-- the text form
assert(Color():pack() == "808080|0|0|42|42|F2|0|0|0|FF|0|0|0|0|0|0", Color():pack())
local red = Color():unpack("FF")
local r, g, b = red:getRGB()
assert(r == 1.0 and g == 0.0 and b == 0.0)
assert(red:pack() == "FF|0|0|C8|C8|F2|0|0|0|0|0|0|0|0|0|0", red:pack())
r, g, b = Color():unpack(""):getRGB()
assert(near(r, 0xC0 / 255) and near(g, 0xC0 / 255) and near(b, 0xC0 / 255))
assert(Color():unpack("0||0|0|0|0|0|0|0|0|0|0|0|B4"):getTexRotation() == 180.0, "empty fields are skipped")
assert(Color():unpack("0|0|0|0|0|0|0|0|0|0|0|0|168"):getTexRotation() == 0.0, "360 and more read 0")
local m = Color(0.2, 0.4, 0.6):setReflect(0.5):setTransmit(0.25):setTexRotation(45):setShiniMetal(true):setTexMirror(true)
local text = m:pack()
assert(Color():unpack(text):pack() == text, text)
assert(text == "996633|7F|3F|42|42|F2|0|0|0|FF|1|1|2D|0|0|0", text)

-- presets compare with case
local br, bg, bb = Color("brass"):getRGB()
assert(near(br, 237 / 255) and near(bg, 193 / 255) and near(bb, 165 / 255))
assert(Color("Glass"):pack() == Color():pack())
Color("white"):print()

-- textures through the table and the folder
local t = Color()
assert(t:getTexture() == "" and t:haveBitmap() == false)
t:setTexture("wood/oak.jpg")
assert(t:getTexture() == "wood/oak.jpg" and t:haveBitmap() == true)
t:setTexture("marble.tex") -- a description: the material comes from the file
assert(t:getTexture() == "marble.tex" and t:haveBitmap() == true)
r = t:getRGB()
assert(r == 1.0 and t:getTexRotation() == 90.0)
t:setTexture("empty.TEX")
assert(t:getTexture() == "empty.TEX" and t:haveBitmap() == false) -- its TEXNAME is empty
t:setTexture("")
assert(t:getTexture() == "")

-- an id known only from a text form is looked for in the folder tree
local granite = Color():unpack("808080|0|0|42|42|F2|0|0|" .. graniteId)
assert(granite:getTexture() == "stone/granite.png", granite:getTexture())
assert(granite:haveBitmap() == true)
assert(Color():unpack("808080|0|0|42|42|F2|0|0|1234"):getTexture() == "")
