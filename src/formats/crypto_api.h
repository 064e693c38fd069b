// The ciphers and hashes of encrypted Office files, from OpenSSL's libcrypto.
// The library is loaded with dlopen the first time an encrypted workbook is
// met, not linked: every other run would pay for loading it at start-up.
#pragma once

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tavok {

// The library's functions that the decryptors call (the EVP interfaces).
struct CryptoApi {
  decltype(&::EVP_MD_CTX_new) EVP_MD_CTX_new;
  decltype(&::EVP_MD_CTX_free) EVP_MD_CTX_free;
  decltype(&::EVP_DigestInit_ex) EVP_DigestInit_ex;
  decltype(&::EVP_DigestUpdate) EVP_DigestUpdate;
  decltype(&::EVP_DigestFinal_ex) EVP_DigestFinal_ex;
  decltype(&::EVP_MD_fetch) EVP_MD_fetch;
  decltype(&::EVP_MD_free) EVP_MD_free;
  decltype(&::EVP_CIPHER_CTX_new) EVP_CIPHER_CTX_new;
  decltype(&::EVP_CIPHER_CTX_free) EVP_CIPHER_CTX_free;
  decltype(&::EVP_DecryptInit_ex) EVP_DecryptInit_ex;
  decltype(&::EVP_CIPHER_CTX_set_padding) EVP_CIPHER_CTX_set_padding;
  decltype(&::EVP_DecryptUpdate) EVP_DecryptUpdate;
  decltype(&::EVP_aes_128_ecb) EVP_aes_128_ecb;
  decltype(&::EVP_aes_192_ecb) EVP_aes_192_ecb;
  decltype(&::EVP_aes_256_ecb) EVP_aes_256_ecb;
  decltype(&::EVP_aes_128_cbc) EVP_aes_128_cbc;
  decltype(&::EVP_aes_192_cbc) EVP_aes_192_cbc;
  decltype(&::EVP_aes_256_cbc) EVP_aes_256_cbc;
  decltype(&::HMAC) HMAC;
};

// The loaded library, loaded on the first call; the failure is one line
// ("the crypto library could not be loaded: ...").
Result<const CryptoApi*> crypto_api();

// Loads the library of that name and resolves the functions (each call opens
// it anew; `crypto_api` keeps the one it loaded).
Result<CryptoApi> load_crypto(const char* soname);

enum class HashAlgorithm { Md5, Sha1, Sha256, Sha384, Sha512 };

// The digest length in bytes.
std::size_t hash_size(HashAlgorithm alg);

// Hashes the concatenation of `parts` with one context and one explicitly
// fetched algorithm that are reused: the password hash runs up to ten
// million rounds, and looking the algorithm up on every round would double
// their cost.
class Hasher {
 public:
  Hasher(const CryptoApi& api, HashAlgorithm alg);
  ~Hasher();
  Hasher(const Hasher&) = delete;
  Hasher& operator=(const Hasher&) = delete;

  // False when the library refuses (out of memory, algorithm disabled).
  bool hash(std::initializer_list<std::string_view> parts, std::string& out);

 private:
  const CryptoApi& api_;
  EVP_MD* md_;
  EVP_MD_CTX* ctx_;
};

enum class AesMode { Ecb, Cbc };

// Decrypts `n` bytes (a whole number of 16-byte blocks) from `in` to `out`
// with AES of the key's length (16, 24 or 32 bytes), without padding. `iv`
// is used in CBC mode only (16 bytes). False for a bad key length or when
// the library refuses.
bool aes_decrypt(const CryptoApi& api, AesMode mode, std::string_view key, std::string_view iv,
                 const char* in, std::size_t n, char* out);

// HMAC of `data` with `key`; false when the library refuses.
bool hmac(const CryptoApi& api, HashAlgorithm alg, std::string_view key, std::string_view data,
          std::string& out);

// The RC4 stream cipher of legacy binary documents. It is done here rather
// than through the library: OpenSSL 3 keeps RC4 in its optional "legacy"
// provider module, which distributions may leave out or disable, and the
// cipher is a few lines.
class Rc4 {
 public:
  explicit Rc4(std::string_view key);
  // XORs the next `n` bytes of the key stream into `data`.
  void apply(char* data, std::size_t n);
  // Advances the key stream by `n` bytes.
  void skip(std::size_t n);

 private:
  std::uint8_t s_[256];
  std::uint8_t i_ = 0, j_ = 0;
};

}  // namespace tavok
