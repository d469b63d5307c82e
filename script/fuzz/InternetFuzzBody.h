// Bodies of the fuzz targets over what the internet functions read from servers: minisign key and
// signature files with the bytes they sign, and FTP name listings matched against a pattern. The
// replay test runs the kept corpora through the same bodies.
#pragma once

#include "LuaInternet.h"
#include "MinisignCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace inetfuzz {

// Key text, a zero byte, signature text, a zero byte, the signed bytes (missing parts are empty).
inline void FuzzMinisign(const uint8_t *data, size_t size)
{
  const std::string_view all(reinterpret_cast<const char *>(data), size);
  const size_t first = all.find('\0');
  const std::string_view keyText = all.substr(0, first);
  std::string_view rest = first == std::string_view::npos ? std::string_view() : all.substr(first + 1);
  const size_t second = rest.find('\0');
  const std::string_view signatureText = rest.substr(0, second);
  const std::string_view message = second == std::string_view::npos ? std::string_view() : rest.substr(second + 1);
  cMinisignKey key;
  cMinisignSignature signature;
  const bool keyRead = ReadMinisignKey(keyText, key);
  const bool signatureRead = ReadMinisignSignature(signatureText, signature);
  if (signatureRead && signature.trustedComment.size() > signatureText.size())
    std::abort(); // the comment comes from the text
  if (keyRead && signatureRead)
    MinisignVerify(key, signature, reinterpret_cast<const uint8_t *>(message.data()), message.size());
}

// A pattern (up to the first newline), then a listing.
inline void FuzzFtpListing(const uint8_t *data, size_t size)
{
  const std::string_view all(reinterpret_cast<const char *>(data), size);
  const size_t line = all.find('\n');
  const std::string pattern(all.substr(0, line).substr(0, 256));
  const std::string_view listing = line == std::string_view::npos ? std::string_view() : all.substr(line + 1);
  size_t total = 0;
  for (const std::string &name : FtpListingNames(listing)) {
    if (name.empty() || name.find('\n') != std::string::npos || name.find('\0') != std::string::npos)
      std::abort(); // names are whole lines without their ends
    total += name.size();
    if (pattern.find('\0') == std::string::npos)
      FtpNameMatches(pattern, name);
  }
  if (total > listing.size())
    std::abort();
  FtpServerValid(pattern);
  InternetScriptNameValid(pattern);
}

} // namespace inetfuzz
