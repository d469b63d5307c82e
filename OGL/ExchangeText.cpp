// Text of exchange files written in blocks.
#include "ExchangeText.h"

#include "NumericLocale.h"
#include "cVirtualArc.h"

cExchangeText &cExchangeText::Put(float value)
{
  return Put(std::string_view(mdlt::FormatFloat(value)));
}

cExchangeText &cExchangeText::Put(int32_t value)
{
  return Put(std::string_view(std::to_string(value)));
}

cExchangeText &cExchangeText::PutName(const char *prefix, const char *name, const char *suffix)
{
  Flush();
  if (!arc || !arc->Printf("%s%s%s", prefix, name ? name : "", suffix))
    ok = false;
  return *this;
}

bool cExchangeText::Flush()
{
  if (!pending.empty()) {
    if (!arc || !arc->Write(pending.data(), static_cast<uint32_t>(pending.size())))
      ok = false;
    pending.clear();
  }
  return ok;
}
