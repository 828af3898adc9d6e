// SHA-256 through OpenSSL's one-shot digest. Tested by tests/util/digest_test.cc.
#include "util/digest.h"

#include <openssl/evp.h>

namespace corvane::util {

Result<std::string> Sha256Hex(std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // Fetched once: naming the digest by EVP_sha256() makes every call look the implementation up
  // again in the provider store, under its lock.
  static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  if (EVP_Digest(data.data(), data.size(), md, &len, sha256 != nullptr ? sha256 : EVP_sha256(),
                 nullptr) != 1) {
    return Fail("sha256: digest failed");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(len * 2);
  for (unsigned int i = 0; i < len; ++i) {
    out += kHex[md[i] >> 4];
    out += kHex[md[i] & 0xF];
  }
  return out;
}

}  // namespace corvane::util
