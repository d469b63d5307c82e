-- Conversion of the legacy elements (RUNIC3D) of old documents: called with the legacy element
-- and its word name, answers a new element made with Atom(...) that takes its place, or nil to
-- keep the legacy element as it is. The element's fields are there through legacy:call("wordname"),
-- legacy:call("data") (its parameter bytes, to read with tools.fstruct) and legacy:call("matrix").
-- CORPUS50 and FENETRE50 are converted by the program itself and never come here.
--
-- A converter for a word is a function(legacy) in the table below, keyed by the word in upper
-- case. Words without one answer nil.
local converters = {}

return function(legacy, word)
  local convert = converters[string.upper(word or "")]
  if convert then
    return convert(legacy)
  end
  return nil
end
