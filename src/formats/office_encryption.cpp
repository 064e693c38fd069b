#include "formats/office_encryption.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "base/ascii.h"
#include "base/bytes.h"
#include "base/os_error.h"
#include "formats/cfb.h"
#include "formats/crypto_api.h"
#include "formats/xml_pull.h"

namespace tavok {

std::string default_password_utf16() {
  std::string out;
  for (char c : std::string_view("VelvetSweatshop")) {
    out += c;
    out += '\0';
  }
  return out;
}

namespace {

// A description that cannot be read is a password that cannot be tried:
// the file gets the message of every other encrypted workbook.
constexpr std::string_view kDamaged = kPasswordProtected;
// The documentation's largest spin count: it bounds the password hashing to
// seconds, whatever a hostile file asks for.
constexpr std::uint32_t kMaxSpinCount = 10000000;
// Agile packages are encrypted in segments of this many bytes, each with its
// own initialisation vector.
constexpr std::size_t kSegment = 4096;

std::string le32(std::uint32_t v) {
  std::string out(4, '\0');
  for (int k = 0; k < 4; ++k) out[k] = static_cast<char>(v >> (8 * k));
  return out;
}

std::string from_hex(std::string_view hex) {
  std::string out;
  for (std::size_t k = 0; k + 1 < hex.size(); k += 2) {
    out += static_cast<char>(hex_digit_value(hex[k]) << 4 | hex_digit_value(hex[k + 1]));
  }
  return out;
}

// Decodes base64 text (white space skipped); nullopt when it is not base64.
std::optional<std::string> base64_decode(std::string_view text) {
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  bool padded = false;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') {
      v = c - 'A';
    } else if (c >= 'a' && c <= 'z') {
      v = c - 'a' + 26;
    } else if (c >= '0' && c <= '9') {
      v = c - '0' + 52;
    } else if (c == '+') {
      v = 62;
    } else if (c == '/') {
      v = 63;
    } else if (c == '=') {
      padded = true;
      continue;
    } else if (is_xml_space(c)) {
      continue;
    } else {
      return std::nullopt;
    }
    if (padded) return std::nullopt;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return out;
}

// A derived value cut or stretched to `size` bytes: the documentation pads
// with 0x36.
std::string fit(std::string value, std::size_t size) {
  value.resize(size, '\x36');
  return value;
}

Failure crypto_failure(const Result<const CryptoApi*>& api) {
  return fail("the workbook is encrypted, and " + api.error());
}

// ---------------------------------------------------------------- Standard

Result<std::string> decrypt_standard(const CryptoApi& api, std::string_view info,
                                     std::string_view package) {
  // Version (4), flags (4), header size (4), header, verifier.
  if (info.size() < 12) return fail(std::string(kDamaged));
  std::uint32_t header_size = load_le32(info.data() + 8);
  if (header_size < 32 || header_size > info.size() - 12) return fail(std::string(kDamaged));
  const char* header = info.data() + 12;
  std::uint32_t alg = load_le32(header + 8);
  std::uint32_t alg_hash = load_le32(header + 12);
  std::uint32_t key_bits = load_le32(header + 16);
  // No algorithm named: the AES flag says AES, of the stated key size.
  if (alg == 0 && (load_le32(header) & 0x20)) alg = 0x660E;
  // AES-128, -192, -256 with SHA-1 are the scheme; RC4 and the rest are not.
  if ((alg != 0x660E && alg != 0x660F && alg != 0x6610) || (alg_hash != 0x8004 && alg_hash != 0)) {
    return fail(std::string(kPasswordProtected));
  }
  if (key_bits != 128 && key_bits != 192 && key_bits != 256) return fail(std::string(kDamaged));
  std::string_view verifier = info.substr(12 + header_size);
  // Salt size (4), salt (16), encrypted verifier (16), hash size (4),
  // encrypted verifier hash (32).
  if (verifier.size() < 72 || load_le32(verifier.data()) != 16) return fail(std::string(kDamaged));
  std::string_view salt = verifier.substr(4, 16);
  std::string_view encrypted_verifier = verifier.substr(20, 16);
  std::string_view encrypted_hash = verifier.substr(40, 32);

  Hasher sha1(api, HashAlgorithm::Sha1);
  std::string h;
  if (!sha1.hash({salt, default_password_utf16()}, h)) return fail("the SHA-1 hash failed");
  for (std::uint32_t i = 0; i < 50000; ++i) {
    if (!sha1.hash({le32(i), h}, h)) return fail("the SHA-1 hash failed");
  }
  if (!sha1.hash({h, le32(0)}, h)) return fail("the SHA-1 hash failed");
  std::string inner(64, '\x36'), outer(64, '\x5C');
  for (std::size_t k = 0; k < h.size(); ++k) {
    inner[k] = static_cast<char>(inner[k] ^ h[k]);
    outer[k] = static_cast<char>(outer[k] ^ h[k]);
  }
  std::string x1, x2;
  if (!sha1.hash({inner}, x1) || !sha1.hash({outer}, x2)) return fail("the SHA-1 hash failed");
  std::string key = (x1 + x2).substr(0, key_bits / 8);

  char plain_verifier[16], plain_hash[32];
  if (!aes_decrypt(api, AesMode::Ecb, key, {}, encrypted_verifier.data(), 16, plain_verifier) ||
      !aes_decrypt(api, AesMode::Ecb, key, {}, encrypted_hash.data(), 32, plain_hash)) {
    return fail("the AES cipher failed");
  }
  std::string check;
  if (!sha1.hash({std::string_view(plain_verifier, 16)}, check)) {
    return fail("the SHA-1 hash failed");
  }
  if (std::memcmp(check.data(), plain_hash, 20) != 0) return fail(std::string(kPasswordProtected));

  // The package: its length (8 bytes), then the AES-ECB blocks.
  if (package.size() < 8) return fail("the encrypted package is truncated");
  std::uint64_t size =
      load_le32(package.data()) | (static_cast<std::uint64_t>(load_le32(package.data() + 4)) << 32);
  std::size_t blocks = (package.size() - 8) / 16 * 16;
  if (size > blocks) return fail("the encrypted package is truncated");
  std::string out(blocks, '\0');
  if (!aes_decrypt(api, AesMode::Ecb, key, {}, package.data() + 8, blocks, out.data())) {
    return fail("the AES cipher failed");
  }
  out.resize(size);
  return out;
}

// ------------------------------------------------------------------- Agile

// The cipher and hash settings of one element of the description.
struct AgileParams {
  std::string salt;
  std::size_t block_size = 0;
  std::size_t key_bytes = 0;
  std::size_t hash_bytes = 0;
  HashAlgorithm hash = HashAlgorithm::Sha1;
};

std::optional<HashAlgorithm> hash_by_name(std::string_view name) {
  if (name == "SHA1" || name == "SHA-1") return HashAlgorithm::Sha1;
  if (name == "SHA256") return HashAlgorithm::Sha256;
  if (name == "SHA384") return HashAlgorithm::Sha384;
  if (name == "SHA512") return HashAlgorithm::Sha512;
  if (name == "MD5") return HashAlgorithm::Md5;
  return std::nullopt;
}

std::optional<std::size_t> number_attribute(const XmlPullReader& xml, std::string_view name) {
  auto raw = xml.raw_attribute(name);
  if (!raw || raw->empty() || raw->size() > 9) return std::nullopt;
  std::size_t v = 0;
  for (char c : *raw) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::size_t>(c - '0');
  }
  return v;
}

std::optional<std::string> base64_attribute(const XmlPullReader& xml, std::string_view name) {
  auto raw = xml.raw_attribute(name);
  if (!raw) return std::nullopt;
  return base64_decode(*raw);
}

// Reads the cipher settings of a keyData or encryptedKey element. An error
// is kPasswordProtected for a cipher other than AES-CBC, else damage.
Result<AgileParams> agile_params(const XmlPullReader& xml) {
  auto cipher = xml.raw_attribute("cipherAlgorithm");
  auto chaining = xml.raw_attribute("cipherChaining");
  auto hash_name = xml.raw_attribute("hashAlgorithm");
  if (!cipher || *cipher != "AES" || !chaining || *chaining != "ChainingModeCBC" || !hash_name) {
    return fail(std::string(kPasswordProtected));
  }
  auto hash = hash_by_name(*hash_name);
  if (!hash) return fail(std::string(kPasswordProtected));
  AgileParams p;
  p.hash = *hash;
  auto salt = base64_attribute(xml, "saltValue");
  auto block = number_attribute(xml, "blockSize");
  auto key_bits = number_attribute(xml, "keyBits");
  auto digest_size = number_attribute(xml, "hashSize");
  if (!salt || salt->empty() || !block || *block != 16 || !key_bits ||
      (*key_bits != 128 && *key_bits != 192 && *key_bits != 256) || !digest_size ||
      *digest_size != hash_size(*hash)) {
    return fail(std::string(kDamaged));
  }
  p.salt = std::move(*salt);
  p.block_size = *block;
  p.key_bytes = *key_bits / 8;
  p.hash_bytes = *digest_size;
  return p;
}

struct AgileInfo {
  AgileParams data;  // keyData: the package's own key and segments
  AgileParams password;
  std::uint32_t spin_count = 0;
  std::string verifier_input, verifier_hash, encrypted_key;
  std::optional<std::string> hmac_key, hmac_value;
};

Result<AgileInfo> read_agile_info(std::string_view xml_text) {
  XmlPullReader xml(xml_text);
  AgileInfo info;
  bool have_data = false, have_password = false;
  bool in_password_encryptor = false;
  for (;;) {
    XmlEvent ev = xml.next();
    if (ev == XmlEvent::End) break;
    if (ev == XmlEvent::Error) return fail(std::string(kDamaged));
    if (ev == XmlEvent::EndTag && xml.local_name() == "keyEncryptor") in_password_encryptor = false;
    if (ev != XmlEvent::StartTag && ev != XmlEvent::EmptyTag) continue;
    std::string_view name = xml.local_name();
    if (name == "keyData" && !have_data) {
      auto p = agile_params(xml);
      if (!p) return p.failure();
      info.data = std::move(*p);
      have_data = true;
    } else if (name == "dataIntegrity") {
      info.hmac_key = base64_attribute(xml, "encryptedHmacKey");
      info.hmac_value = base64_attribute(xml, "encryptedHmacValue");
      if (!info.hmac_key || !info.hmac_value) return fail(std::string(kDamaged));
    } else if (name == "keyEncryptor") {
      auto uri = xml.raw_attribute("uri");
      in_password_encryptor =
          ev == XmlEvent::StartTag && uri &&
          *uri == "http://schemas.microsoft.com/office/2006/keyEncryptor/password";
    } else if (name == "encryptedKey" && in_password_encryptor && !have_password) {
      auto p = agile_params(xml);
      if (!p) return p.failure();
      info.password = std::move(*p);
      auto spin = number_attribute(xml, "spinCount");
      auto input = base64_attribute(xml, "encryptedVerifierHashInput");
      auto hash = base64_attribute(xml, "encryptedVerifierHashValue");
      auto key = base64_attribute(xml, "encryptedKeyValue");
      if (!spin || *spin > kMaxSpinCount || !input || !hash || !key) {
        return fail(std::string(kDamaged));
      }
      info.spin_count = static_cast<std::uint32_t>(*spin);
      info.verifier_input = std::move(*input);
      info.verifier_hash = std::move(*hash);
      info.encrypted_key = std::move(*key);
      have_password = true;
    }
  }
  // A package encrypted for certificates only has no password to try.
  if (!have_data || !have_password) return fail(std::string(kPasswordProtected));
  return info;
}

// AES-CBC decryption of a whole value, cut to `size` bytes; nullopt when the
// value is shorter than that or not whole blocks.
std::optional<std::string> decrypt_value(const CryptoApi& api, std::string_view key,
                                         std::string_view iv, std::string_view value,
                                         std::size_t size) {
  if (value.size() < size || value.size() % 16 != 0) return std::nullopt;
  std::string out(value.size(), '\0');
  if (!aes_decrypt(api, AesMode::Cbc, key, iv, value.data(), value.size(), out.data())) {
    return std::nullopt;
  }
  out.resize(size);
  return out;
}

// The package key, decrypted with the key derived from the password, once
// the password verifier has matched.
Result<std::string> agile_package_key(const CryptoApi& api, const AgileInfo& info) {
  const AgileParams& p = info.password;
  Hasher hasher(api, p.hash);
  std::string h;
  if (!hasher.hash({p.salt, default_password_utf16()}, h)) return fail("the hash failed");
  for (std::uint32_t i = 0; i < info.spin_count; ++i) {
    if (!hasher.hash({le32(i), h}, h)) return fail("the hash failed");
  }
  auto derive = [&](std::string_view block_key) -> std::optional<std::string> {
    std::string k;
    if (!hasher.hash({h, from_hex(block_key)}, k)) return std::nullopt;
    return fit(std::move(k), p.key_bytes);
  };
  std::string iv = fit(p.salt, p.block_size);
  auto k1 = derive("fea7d2763b4b9e79");
  auto k2 = derive("d7aa0f6d3061344e");
  auto k3 = derive("146e0be7abacd0d6");
  if (!k1 || !k2 || !k3) return fail("the hash failed");
  auto input = decrypt_value(api, *k1, iv, info.verifier_input, p.salt.size());
  auto expected = decrypt_value(api, *k2, iv, info.verifier_hash, p.hash_bytes);
  if (!input || !expected) return fail(std::string(kDamaged));
  std::string actual;
  if (!hasher.hash({*input}, actual)) return fail("the hash failed");
  if (actual != *expected) return fail(std::string(kPasswordProtected));
  auto key = decrypt_value(api, *k3, iv, info.encrypted_key, info.data.key_bytes);
  if (!key) return fail(std::string(kDamaged));
  return std::move(*key);
}

// The integrity check: an HMAC of the whole EncryptedPackage stream, with a
// key and an expected value both stored encrypted with the package key.
Result<void> check_agile_integrity(const CryptoApi& api, const AgileInfo& info,
                                   std::string_view key, std::string_view package) {
  if (!info.hmac_key) return {};  // written by a tool that leaves it out
  const AgileParams& d = info.data;
  Hasher hasher(api, d.hash);
  std::string iv_key, iv_value;
  if (!hasher.hash({d.salt, from_hex("5fb2ad010cb9e1f6")}, iv_key) ||
      !hasher.hash({d.salt, from_hex("a0677f02b22c8433")}, iv_value)) {
    return fail("the hash failed");
  }
  auto hmac_key = decrypt_value(api, key, fit(iv_key, d.block_size), *info.hmac_key, d.hash_bytes);
  auto expected =
      decrypt_value(api, key, fit(iv_value, d.block_size), *info.hmac_value, d.hash_bytes);
  if (!hmac_key || !expected) return fail(std::string(kDamaged));
  std::string actual;
  if (!hmac(api, d.hash, *hmac_key, package, actual)) return fail("the HMAC failed");
  if (actual != *expected) {
    return fail("the encrypted package fails its integrity check (damaged file)");
  }
  return {};
}

Result<std::string> decrypt_agile(const CryptoApi& api, std::string_view info_stream,
                                  std::string_view package) {
  // Version (4), reserved (4), then the XML description.
  auto info = read_agile_info(info_stream.substr(8));
  if (!info) return info.failure();
  auto key = agile_package_key(api, *info);
  if (!key) return key.failure();
  if (auto r = check_agile_integrity(api, *info, *key, package); !r) return r.failure();

  if (package.size() < 8) return fail("the encrypted package is truncated");
  std::uint64_t size =
      load_le32(package.data()) | (static_cast<std::uint64_t>(load_le32(package.data() + 4)) << 32);
  std::string_view data = package.substr(8);
  if (size > data.size()) return fail("the encrypted package is truncated");
  std::string out(data.size(), '\0');
  const AgileParams& d = info->data;
  Hasher hasher(api, d.hash);
  std::string iv;
  for (std::size_t at = 0, segment = 0; at < size; at += kSegment, ++segment) {
    std::size_t n = std::min(kSegment, data.size() - at);
    if (n % 16 != 0) return fail("the encrypted package is truncated");
    if (!hasher.hash({d.salt, le32(static_cast<std::uint32_t>(segment))}, iv)) {
      return fail("the hash failed");
    }
    if (!aes_decrypt(api, AesMode::Cbc, *key, fit(iv, d.block_size), data.data() + at, n,
                     out.data() + at)) {
      return fail("the AES cipher failed");
    }
  }
  out.resize(size);
  return out;
}

// An anonymous file holding `bytes`: the ZIP reader works on a file.
Result<int> memory_file(std::string_view bytes) {
  int fd = ::memfd_create("tavok-package", MFD_CLOEXEC);
  if (fd < 0 && errno == ENOSYS) fd = ::open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return io_failure(errno);
  while (!bytes.empty()) {
    ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      int err = put < 0 ? errno : ENOSPC;
      ::close(fd);
      return io_failure(err);
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return fd;
}

// The last package that could not be decrypted in this run, by file
// identity: when the readers are tried in turn, each would otherwise hash
// the password again (up to seconds for a hostile spin count) to reach the
// same answer.
struct FailedPackage {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  timespec mtime{};
  std::string error;

  bool same_file(const struct stat& st) const {
    return dev == st.st_dev && ino == st.st_ino && size == st.st_size &&
           mtime.tv_sec == st.st_mtim.tv_sec && mtime.tv_nsec == st.st_mtim.tv_nsec;
  }
};

FailedPackage& last_failure() {
  static FailedPackage failed;
  return failed;
}

}  // namespace

Result<std::string> decrypt_office_package(std::string_view info, std::string_view package) {
  if (info.size() < 8) return fail(std::string(kDamaged));
  std::uint16_t major = load_le16(info.data());
  std::uint16_t minor = load_le16(info.data() + 2);
  bool standard = (major == 2 || major == 3 || major == 4) && minor == 2;
  bool agile = major == 4 && minor == 4;
  // Extensible encryption (a third-party cipher) and unknown versions.
  if (!standard && !agile) return fail(std::string(kPasswordProtected));
  auto api = crypto_api();
  if (!api) return crypto_failure(api);
  return standard ? decrypt_standard(**api, info, package) : decrypt_agile(**api, info, package);
}

PackageOpen open_office_package(std::string_view path) {
  PackageOpen out;
  auto zip = ZipArchive::open(path);
  if (zip) {
    for (const ZipEntry& e : (*zip)->entries()) {
      if (e.encrypted) {
        out.encrypted = true;
        out.failure = fail(std::string(kPasswordProtected));
        return out;
      }
    }
    out.zip = std::move(*zip);
    return out;
  }
  out.failure = zip.failure();
  // A file the system cannot read is no compound file either.
  if (zip.error_kind() == FailureKind::Io) return out;
  auto cf = CompoundFile::open(path);
  if (!cf) return out;
  out.compound_file = true;
  if (!cf->has_stream("EncryptedPackage")) return out;
  out.encrypted = true;
  std::string p(path);
  struct stat st;
  bool known = ::stat(p.c_str(), &st) == 0;
  if (known && last_failure().same_file(st)) {
    out.failure = fail(last_failure().error);
    return out;
  }
  auto info = cf->read_stream("EncryptionInfo");
  auto package = cf->read_stream("EncryptedPackage");
  if (!info || !package) {
    out.failure = fail(std::string(kPasswordProtected));
    return out;
  }
  auto plain = decrypt_office_package(*info, *package);
  package->clear();
  package->shrink_to_fit();
  if (!plain) {
    out.failure = plain.failure();
    if (known) last_failure() = {st.st_dev, st.st_ino, st.st_size, st.st_mtim, plain.error()};
    return out;
  }
  auto fd = memory_file(*plain);
  if (!fd) {
    out.failure = fd.failure();
    return out;
  }
  plain->clear();
  plain->shrink_to_fit();
  auto opened = ZipArchive::open_fd(*fd);
  if (!opened) {
    out.failure = fail(opened.error_kind(), "the decrypted package: " + opened.error());
    return out;
  }
  out.zip = std::move(*opened);
  return out;
}

}  // namespace tavok
