#include "formats/crypto_api.h"

#include <algorithm>
#include <utility>

#include "base/shared_library.h"

namespace tavok {

namespace {

// The versioned name: OpenSSL's interface changes between major versions.
constexpr const char* kLibraryName = "libcrypto.so.3";

const unsigned char* bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

Result<CryptoApi> load_crypto(const char* soname) {
  LibraryLoader lib(soname, "the crypto library");
  CryptoApi api{};
#define TAVOK_BIND(name) lib.bind(#name, api.name)
  TAVOK_BIND(EVP_MD_CTX_new);
  TAVOK_BIND(EVP_MD_CTX_free);
  TAVOK_BIND(EVP_DigestInit_ex);
  TAVOK_BIND(EVP_DigestUpdate);
  TAVOK_BIND(EVP_DigestFinal_ex);
  TAVOK_BIND(EVP_MD_fetch);
  TAVOK_BIND(EVP_MD_free);
  TAVOK_BIND(EVP_CIPHER_CTX_new);
  TAVOK_BIND(EVP_CIPHER_CTX_free);
  TAVOK_BIND(EVP_DecryptInit_ex);
  TAVOK_BIND(EVP_CIPHER_CTX_set_padding);
  TAVOK_BIND(EVP_DecryptUpdate);
  TAVOK_BIND(EVP_aes_128_ecb);
  TAVOK_BIND(EVP_aes_192_ecb);
  TAVOK_BIND(EVP_aes_256_ecb);
  TAVOK_BIND(EVP_aes_128_cbc);
  TAVOK_BIND(EVP_aes_192_cbc);
  TAVOK_BIND(EVP_aes_256_cbc);
  TAVOK_BIND(HMAC);
#undef TAVOK_BIND
  if (auto loaded = lib.finish(); !loaded) return loaded.failure();
  return api;
}

Result<const CryptoApi*> crypto_api() {
  static const Result<CryptoApi> loaded = load_crypto(kLibraryName);
  if (!loaded) return loaded.failure();
  return &loaded.value();
}

std::size_t hash_size(HashAlgorithm alg) {
  switch (alg) {
    case HashAlgorithm::Md5:
      return 16;
    case HashAlgorithm::Sha1:
      return 20;
    case HashAlgorithm::Sha256:
      return 32;
    case HashAlgorithm::Sha384:
      return 48;
    case HashAlgorithm::Sha512:
      break;
  }
  return 64;
}

namespace {

// The library's name of the algorithm.
const char* digest_name(HashAlgorithm alg) {
  switch (alg) {
    case HashAlgorithm::Md5:
      return "MD5";
    case HashAlgorithm::Sha1:
      return "SHA1";
    case HashAlgorithm::Sha256:
      return "SHA256";
    case HashAlgorithm::Sha384:
      return "SHA384";
    case HashAlgorithm::Sha512:
      break;
  }
  return "SHA512";
}

}  // namespace

Hasher::Hasher(const CryptoApi& api, HashAlgorithm alg)
    : api_(api),
      md_(api.EVP_MD_fetch(nullptr, digest_name(alg), nullptr)),
      ctx_(api.EVP_MD_CTX_new()) {}

Hasher::~Hasher() {
  if (ctx_) api_.EVP_MD_CTX_free(ctx_);
  if (md_) api_.EVP_MD_free(md_);
}

bool Hasher::hash(std::initializer_list<std::string_view> parts, std::string& out) {
  if (!ctx_ || !md_ || api_.EVP_DigestInit_ex(ctx_, md_, nullptr) != 1) return false;
  for (std::string_view p : parts) {
    if (api_.EVP_DigestUpdate(ctx_, p.data(), p.size()) != 1) return false;
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (api_.EVP_DigestFinal_ex(ctx_, md, &len) != 1) return false;
  out.assign(reinterpret_cast<const char*>(md), len);
  return true;
}

bool aes_decrypt(const CryptoApi& api, AesMode mode, std::string_view key, std::string_view iv,
                 const char* in, std::size_t n, char* out) {
  const EVP_CIPHER* cipher = nullptr;
  bool ecb = mode == AesMode::Ecb;
  switch (key.size()) {
    case 16:
      cipher = ecb ? api.EVP_aes_128_ecb() : api.EVP_aes_128_cbc();
      break;
    case 24:
      cipher = ecb ? api.EVP_aes_192_ecb() : api.EVP_aes_192_cbc();
      break;
    case 32:
      cipher = ecb ? api.EVP_aes_256_ecb() : api.EVP_aes_256_cbc();
      break;
    default:
      return false;
  }
  if (!cipher || n % 16 != 0 || (!ecb && iv.size() != 16)) return false;
  EVP_CIPHER_CTX* ctx = api.EVP_CIPHER_CTX_new();
  if (!ctx) return false;
  bool ok =
      api.EVP_DecryptInit_ex(ctx, cipher, nullptr, bytes(key), ecb ? nullptr : bytes(iv)) == 1 &&
      api.EVP_CIPHER_CTX_set_padding(ctx, 0) == 1;
  // EVP counts in int: large inputs go in pieces.
  constexpr std::size_t kPiece = std::size_t{1} << 30;
  for (std::size_t done = 0; ok && done < n;) {
    std::size_t take = std::min(kPiece, n - done);
    int produced = 0;
    ok = api.EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out + done), &produced,
                               reinterpret_cast<const unsigned char*>(in + done),
                               static_cast<int>(take)) == 1 &&
         static_cast<std::size_t>(produced) == take;
    done += take;
  }
  api.EVP_CIPHER_CTX_free(ctx);
  return ok;
}

bool hmac(const CryptoApi& api, HashAlgorithm alg, std::string_view key, std::string_view data,
          std::string& out) {
  EVP_MD* md = api.EVP_MD_fetch(nullptr, digest_name(alg), nullptr);
  if (!md) return false;
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  bool ok = api.HMAC(md, key.data(), static_cast<int>(key.size()), bytes(data), data.size(), mac,
                     &len) != nullptr;
  api.EVP_MD_free(md);
  if (ok) out.assign(reinterpret_cast<const char*>(mac), len);
  return ok;
}

Rc4::Rc4(std::string_view key) {
  for (int k = 0; k < 256; ++k) s_[k] = static_cast<std::uint8_t>(k);
  if (key.empty()) return;
  std::uint8_t j = 0;
  for (int k = 0; k < 256; ++k) {
    j = static_cast<std::uint8_t>(j + s_[k] + static_cast<std::uint8_t>(key[k % key.size()]));
    std::swap(s_[k], s_[j]);
  }
}

void Rc4::apply(char* data, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) {
    ++i_;
    j_ = static_cast<std::uint8_t>(j_ + s_[i_]);
    std::swap(s_[i_], s_[j_]);
    data[k] = static_cast<char>(data[k] ^ s_[static_cast<std::uint8_t>(s_[i_] + s_[j_])]);
  }
}

void Rc4::skip(std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) {
    ++i_;
    j_ = static_cast<std::uint8_t>(j_ + s_[i_]);
    std::swap(s_[i_], s_[j_]);
  }
}

}  // namespace tavok
