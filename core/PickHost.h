// What the element core needs of the pick-point contexts of the drawing layer; the drawing layer
// installs the real host, tests a double.
#pragma once

class cAtom;

// The pick contexts live in the drawing layer above this folder. Element kinds there emit their
// points to the open context themselves; the core only names the element being enumerated (groups)
// and measures the spread of an element's points (the geometry checksum).
class cPickHost {
public:
  virtual ~cPickHost() = default;
  // The innermost open pick context, when there is one, records `element` as its current element.
  virtual void SetPickElement(cAtom *element) = 0;
  // Opens a context with the spread callback (the sum of squared distances of every point from the
  // first); false when no context can be opened. Until it is closed, every point reported goes to
  // it untransformed, even inside another open context: the measure is the element's own.
  virtual bool PushSpreadContext() = 0;
  // Closes the context opened by PushSpreadContext and answers its best value: the running sum,
  // or 1e99 when no point was reported.
  virtual double PopSpreadContext() = 0;
};

// The installed host (null until one is installed); answers the one it replaces.
cPickHost *SetPickHost(cPickHost *host);
cPickHost *PickHost();

// SetPickElement through the installed host; nothing without one.
void SetPickElement(cAtom *element);
