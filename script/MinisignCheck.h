// Signatures of downloaded scripts in minisign's format: the public key file and the ".minisig"
// file read, and a signature checked (Ed25519 through libsodium) over exactly the given bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct cMinisignKey {
  std::array<uint8_t, 8> id{};
  std::array<uint8_t, 32> key{};
};

struct cMinisignSignature {
  bool prehashed = false; // "ED": the signature is over the BLAKE2b-512 hash of the bytes; "Ed": the bytes
  std::array<uint8_t, 8> id{};
  std::array<uint8_t, 64> signature{};
  std::string trustedComment;            // after "trusted comment: "
  std::array<uint8_t, 64> globalSignature{}; // over the signature and the trusted comment
};

// A public key file: an "untrusted comment:" line, then the key's base64 line ("Ed", key id, key).
// False, with the reason in `why`, for anything else.
bool ReadMinisignKey(std::string_view text, cMinisignKey &key, std::string *why = nullptr);
// A signature file: "untrusted comment:" line, the signature's base64 line, a "trusted comment: "
// line and the global signature's base64 line.
bool ReadMinisignSignature(std::string_view text, cMinisignSignature &signature, std::string *why = nullptr);
// True when the signature was made with the key over exactly `size` bytes at `data`, and its
// trusted comment is signed too.
bool MinisignVerify(const cMinisignKey &key, const cMinisignSignature &signature, const uint8_t *data, size_t size,
                    std::string *why = nullptr);
