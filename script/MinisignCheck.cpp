/*
 * Parses the two small text files of minisign and checks a signature over a block of bytes. Both
 * readers split the text into lines, test the line count and comment prefixes, then decode base64
 * into fixed layouts of algorithm letters, key id and payload. The verifier takes the two parsed
 * structures and starts libsodium itself, so callers need no set-up. The first check that fails
 * ends the work with false and a reason.
 */
#include "MinisignCheck.h"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace {

bool Fail(std::string *why, const char *text)
{
  if (why)
    *why = text;
  return false;
}

// The lines of a small text file: split at '\n', a '\r' before it dropped; a last empty line
// (the file's closing newline) is not counted.
std::vector<std::string_view> Lines(std::string_view text)
{
  std::vector<std::string_view> lines;
  // The cap bounds the work on a long text; eight lines still exceed the two or four the readers
  // accept, so such a text is refused.
  while (!text.empty() && lines.size() < 8) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos)
      break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Exactly `size` bytes from the base64 line (standard alphabet with padding), nothing else.
bool DecodeExact(std::string_view line, uint8_t *out, size_t size)
{
  if (line.empty() || line.size() > 256)
    return false;
  size_t length = 0;
  const char *end = nullptr;
  if (sodium_base642bin(out, size, line.data(), line.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) !=
      0)
    return false;
  // Given an end pointer, libsodium stops at a foreign character without failing, so the end must
  // be compared too; the length catches a line that decodes to too few bytes.
  return length == size && end == line.data() + line.size();
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

// sodium_init answers 1 when the library is already running, so repeated calls count as success.
bool SodiumReady() { return sodium_init() >= 0; }

} // namespace

bool ReadMinisignKey(std::string_view text, cMinisignKey &key, std::string *why)
{
  const std::vector<std::string_view> lines = Lines(text);
  if (lines.size() != 2 || !StartsWith(lines[0], kUntrusted))
    return Fail(why, "not a minisign public key file");
  // 2 algorithm letters, 8 bytes of key id and 32 of key: 42 bytes, or 56 base64 characters.
  uint8_t raw[42];
  if (!DecodeExact(lines[1], raw, sizeof raw))
    return Fail(why, "the public key is not 42 bytes of base64");
  if (raw[0] != 'E' || raw[1] != 'd')
    return Fail(why, "the public key is not an Ed25519 key");
  std::memcpy(key.id.data(), raw + 2, 8);
  std::memcpy(key.key.data(), raw + 10, 32);
  return true;
}

// The fields are filled before the last line is decoded, so after false the structure may be
// partly written and must not be used.
bool ReadMinisignSignature(std::string_view text, cMinisignSignature &signature, std::string *why)
{
  const std::vector<std::string_view> lines = Lines(text);
  if (lines.size() != 4 || !StartsWith(lines[0], kUntrusted) || !StartsWith(lines[2], kTrusted))
    return Fail(why, "not a minisign signature file");
  uint8_t raw[74];
  if (!DecodeExact(lines[1], raw, sizeof raw))
    return Fail(why, "the signature is not 74 bytes of base64");
  if (raw[0] != 'E' || (raw[1] != 'd' && raw[1] != 'D'))
    return Fail(why, "unknown signature algorithm");
  signature.prehashed = raw[1] == 'D';
  std::memcpy(signature.id.data(), raw + 2, 8);
  std::memcpy(signature.signature.data(), raw + 10, 64);
  signature.trustedComment = std::string(lines[2].substr(kTrusted.size()));
  if (!DecodeExact(lines[3], signature.globalSignature.data(), signature.globalSignature.size()))
    return Fail(why, "the global signature is not 64 bytes of base64");
  return true;
}

bool MinisignVerify(const cMinisignKey &key, const cMinisignSignature &signature, const uint8_t *data, size_t size,
                    std::string *why)
{
  if (!SodiumReady())
    return Fail(why, "libsodium could not start");
  if (key.id != signature.id)
    return Fail(why, "signed with another key");
  if (!data && size != 0)
    return Fail(why, "no bytes");
  // An empty input may come with a null pointer; libsodium then gets a valid address with size 0.
  static const uint8_t kNothing = 0;
  const uint8_t *bytes = data ? data : &kNothing;
  int status = -1;
  if (signature.prehashed) {
    // The digest length is a parameter of BLAKE2b itself, so only the full 64 bytes give the hash
    // that was signed.
    uint8_t hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, bytes, size, nullptr, 0);
    status = crypto_sign_verify_detached(signature.signature.data(), hash, sizeof hash, key.key.data());
  } else {
    status = crypto_sign_verify_detached(signature.signature.data(), bytes, size, key.key.data());
  }
  if (status != 0)
    return Fail(why, "the signature does not match the bytes");
  // The second signature covers the 64 signature bytes followed directly by the comment text
  // without its prefix; another order or an added byte would not verify.
  std::vector<uint8_t> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trustedComment.begin(), signature.trustedComment.end());
  if (crypto_sign_verify_detached(signature.globalSignature.data(), global.data(), global.size(), key.key.data()) != 0)
    return Fail(why, "the trusted comment is not signed");
  return true;
}
