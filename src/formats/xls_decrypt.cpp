#include "formats/xls_decrypt.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "base/bytes.h"
#include "formats/crypto_api.h"
#include "formats/office_encryption.h"

namespace tavok {

namespace {

// Both RC4 schemes take a fresh key for every 1024 bytes of the stream,
// counted from the stream's start, record headers included.
constexpr std::size_t kBlock = 1024;

constexpr std::uint16_t kBoundSheet = 0x0085;
// Records that stay in plain text: BOF, FILEPASS, USREXCL, FILELOCK,
// INTERFACEHDR, RRDINFO, RRDHEAD.
constexpr std::uint16_t kPlainRecords[] = {0x0809, 0x002F, 0x0194, 0x0195, 0x00E1, 0x0196, 0x0138};

std::string le32(std::uint32_t v) {
  std::string out(4, '\0');
  for (int k = 0; k < 4; ++k) out[k] = static_cast<char>(v >> (8 * k));
  return out;
}

// The key of each 1024-byte block, from the password hash.
class BlockKeys {
 public:
  virtual ~BlockKeys() = default;
  virtual std::optional<std::string> key(std::uint32_t block) = 0;
};

// RC4 (MD5 key derivation): the hash is cut to 40 bits, and each block's
// key is the MD5 of that and the block number.
class Md5Keys final : public BlockKeys {
 public:
  Md5Keys(const CryptoApi& api, std::string base) : md5_(api, HashAlgorithm::Md5), base_(base) {}
  std::optional<std::string> key(std::uint32_t block) override {
    std::string k;
    if (!md5_.hash({base_, le32(block)}, k)) return std::nullopt;
    return k;
  }

 private:
  Hasher md5_;
  std::string base_;
};

// RC4 CryptoAPI (SHA-1 key derivation): a key of the stated length; a
// 40-bit key is padded with zero bytes to 128 bits.
class Sha1Keys final : public BlockKeys {
 public:
  Sha1Keys(const CryptoApi& api, std::string base, std::size_t bytes)
      : sha1_(api, HashAlgorithm::Sha1), base_(base), bytes_(bytes) {}
  std::optional<std::string> key(std::uint32_t block) override {
    std::string k;
    if (!sha1_.hash({base_, le32(block)}, k)) return std::nullopt;
    k.resize(bytes_);
    if (bytes_ == 5) k.resize(16, '\0');
    return k;
  }

 private:
  Hasher sha1_;
  std::string base_;
  std::size_t bytes_;
};

// Checks the verifier: the first bytes of block 0's key stream decrypt the
// verifier and then its hash.
bool verifier_matches(Hasher& hasher, const std::string& key0, std::string_view verifier,
                      std::string_view verifier_hash) {
  std::string v(verifier), h(verifier_hash);
  Rc4 rc4(key0);
  rc4.apply(v.data(), v.size());
  rc4.apply(h.data(), h.size());
  std::string check;
  return hasher.hash({v}, check) && check.substr(0, h.size()) == h;
}

Result<std::unique_ptr<BlockKeys>> rc4_keys(const CryptoApi& api, std::string_view info) {
  // Version 1.1, salt, encrypted verifier, encrypted verifier hash.
  if (info.size() < 52) return fail(std::string(kPasswordProtected));
  std::string_view salt = info.substr(4, 16);
  Hasher md5(api, HashAlgorithm::Md5);
  std::string h0;
  if (!md5.hash({default_password_utf16()}, h0)) return fail("the MD5 hash failed");
  std::string buffer;
  for (int k = 0; k < 16; ++k) {
    buffer += h0.substr(0, 5);
    buffer += salt;
  }
  std::string h1;
  if (!md5.hash({buffer}, h1)) return fail("the MD5 hash failed");
  auto keys = std::make_unique<Md5Keys>(api, h1.substr(0, 5));
  auto key0 = keys->key(0);
  if (!key0) return fail("the MD5 hash failed");
  if (!verifier_matches(md5, *key0, info.substr(20, 16), info.substr(36, 16))) {
    return fail(std::string(kPasswordProtected));
  }
  return std::unique_ptr<BlockKeys>(std::move(keys));
}

Result<std::unique_ptr<BlockKeys>> cryptoapi_keys(const CryptoApi& api, std::string_view info) {
  // Version, flags, header size, header (AlgID at 8, AlgIDHash at 12,
  // KeySize at 16), verifier (salt size, salt, verifier, hash size, hash).
  if (info.size() < 12) return fail(std::string(kPasswordProtected));
  std::uint32_t header_size = load_le32(info.data() + 8);
  if (header_size < 20 || header_size > info.size() - 12) {
    return fail(std::string(kPasswordProtected));
  }
  const char* header = info.data() + 12;
  std::uint32_t alg = load_le32(header + 8);
  std::uint32_t alg_hash = load_le32(header + 12);
  std::uint32_t key_bits = load_le32(header + 16);
  if (key_bits == 0) key_bits = 40;
  if ((alg != 0x6801 && alg != 0) || (alg_hash != 0x8004 && alg_hash != 0) || key_bits % 8 != 0 ||
      key_bits < 40 || key_bits > 128) {
    return fail(std::string(kPasswordProtected));
  }
  std::string_view verifier = info.substr(12 + header_size);
  if (verifier.size() < 60 || load_le32(verifier.data()) != 16 ||
      load_le32(verifier.data() + 36) != 20) {
    return fail(std::string(kPasswordProtected));
  }
  Hasher sha1(api, HashAlgorithm::Sha1);
  std::string h0;
  if (!sha1.hash({verifier.substr(4, 16), default_password_utf16()}, h0)) {
    return fail("the SHA-1 hash failed");
  }
  auto keys = std::make_unique<Sha1Keys>(api, h0, key_bits / 8);
  auto key0 = keys->key(0);
  if (!key0) return fail("the SHA-1 hash failed");
  if (!verifier_matches(sha1, *key0, verifier.substr(20, 16), verifier.substr(40, 20))) {
    return fail(std::string(kPasswordProtected));
  }
  return std::unique_ptr<BlockKeys>(std::move(keys));
}

// The key stream at any forward position of the stream: a new cipher at
// each block boundary, advanced to the offset within the block.
class Keystream {
 public:
  explicit Keystream(BlockKeys& keys) : keys_(keys) {}

  // Decrypts `n` bytes that sit at stream offset `at`.
  bool apply(std::size_t at, char* data, std::size_t n) {
    while (n > 0) {
      std::size_t block = at / kBlock;
      std::size_t within = at % kBlock;
      if (!rc4_ || block != block_ || within < pos_) {
        auto key = keys_.key(static_cast<std::uint32_t>(block));
        if (!key) return false;
        rc4_.emplace(*key);
        block_ = block;
        pos_ = 0;
      }
      rc4_->skip(within - pos_);
      std::size_t take = std::min(n, kBlock - within);
      rc4_->apply(data, take);
      pos_ = within + take;
      at += take;
      data += take;
      n -= take;
    }
    return true;
  }

 private:
  BlockKeys& keys_;
  std::optional<Rc4> rc4_;
  std::size_t block_ = 0;
  std::size_t pos_ = 0;
};

bool never_encrypted(std::uint16_t type) {
  for (std::uint16_t t : kPlainRecords) {
    if (t == type) return true;
  }
  return false;
}

}  // namespace

Result<void> decrypt_xls_stream(std::string& stream, std::size_t filepass_at) {
  if (filepass_at > stream.size() || stream.size() - filepass_at < 6) {
    return fail(std::string(kPasswordProtected));
  }
  std::size_t size = load_le16(stream.data() + filepass_at + 2);
  if (stream.size() - filepass_at - 4 < size || size < 2) {
    return fail(std::string(kPasswordProtected));
  }
  std::string_view data(stream.data() + filepass_at + 4, size);
  // Type 0 is XOR obfuscation; RC4 headers give the scheme in their version.
  if (load_le16(data.data()) != 1 || size < 6) return fail(std::string(kPasswordProtected));
  std::string_view info = data.substr(2);
  std::uint16_t major = load_le16(info.data());
  std::uint16_t minor = load_le16(info.data() + 2);
  bool rc4 = major == 1 && minor == 1;
  bool cryptoapi = (major == 2 || major == 3 || major == 4) && minor == 2;
  if (!rc4 && !cryptoapi) return fail(std::string(kPasswordProtected));
  auto api = crypto_api();
  if (!api) return fail("the workbook is encrypted, and " + api.error());
  auto keys = rc4 ? rc4_keys(**api, info) : cryptoapi_keys(**api, info);
  if (!keys) return keys.failure();

  Keystream keystream(**keys);
  std::size_t at = filepass_at + 4 + size;
  while (stream.size() - at >= 4) {
    std::uint16_t type = load_le16(stream.data() + at);
    std::size_t length =
        std::min<std::size_t>(load_le16(stream.data() + at + 2), stream.size() - at - 4);
    std::size_t begin = at + 4;
    if (type == kBoundSheet) begin += std::min<std::size_t>(4, length);
    std::size_t end = at + 4 + length;
    if (!never_encrypted(type) && end > begin &&
        !keystream.apply(begin, stream.data() + begin, end - begin)) {
      return fail("the hash failed");
    }
    at = end;
  }
  return {};
}

}  // namespace tavok
