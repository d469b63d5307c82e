// Records of the solid kinds as bytes, for the element tests: an element saved, bytes read back
// with this folder's kinds registered, and a value written into bytes at an offset (damaged and
// older records are made from saved ones).
#pragma once

#include "AtomStream.h"
#include "SolidsServices.h"
#include "UserMessages.h"
#include "cAtom.h"
#include "cMemArc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace tubetest {

inline std::vector<uint8_t> Saved(cAtom &element)
{
  cMemArc arc;
  EXPECT_TRUE(element.Save(arc));
  return std::vector<uint8_t>(arc.Data(), arc.Data() + arc.Size());
}

inline std::unique_ptr<cAtom> Read(const std::vector<uint8_t> &bytes)
{
  static const bool registered = (RegisterSolidsElements(), true);
  (void)registered;
  // A damaged record is reported in an error box: kept quiet here.
  const ErrorBoxHandler quiet = SetErrorBoxHandler([](std::string_view, std::string_view) {});
  cMemArc arc(bytes.data(), uint32_t(bytes.size()));
  std::unique_ptr<cAtom> element(ReadAtom(arc));
  SetErrorBoxHandler(quiet);
  return element;
}

template <typename T> void Put(std::vector<uint8_t> &bytes, size_t at, T value)
{
  std::memcpy(bytes.data() + at, &value, sizeof value);
}

} // namespace tubetest
