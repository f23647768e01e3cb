/*
 * Hashes bytes with OpenSSL's one-shot EVP_Digest using SHA-256 and renders the digest as
 * lower-case hex, two digits per byte.
 */
#include "cli/sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace nerova {

std::string Sha256Hex(std::span<const std::uint8_t> bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 is not available");
  }
  constexpr char Digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // The high nibble comes first, so byte 0xA3 becomes "a3".
    hex += Digits[digest[i] >> 4];
    hex += Digits[digest[i] & 0x0F];
  }
  return hex;
}

}  // namespace nerova
