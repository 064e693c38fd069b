// Workbooks encrypted with the default password read as their plain
// originals; every other encrypted workbook gets one message whatever its
// format; hostile encryption descriptions stay bounded.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "formats/cfb.h"
#include "formats/crypto_api.h"
#include "formats/office_encryption.h"
#include "formats/workbook.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"
#include "xls_builder.h"

namespace tavok::test {
namespace {

// sheet-read of `file` stored at `path` (so that the document's marks,
// which quote the path, compare equal).
ToolRun sheet_read_as(const std::string& file, const std::string& path) {
  std::filesystem::copy_file(fixture(file), path,
                             std::filesystem::copy_options::overwrite_existing);
  return run_tool({"sheet-read", path});
}

TEST(EncryptedWorkbook, DefaultPasswordReadsAsThePlainBook) {
  struct Case {
    const char* encrypted;
    const char* plain;
    const char* name;  // the extension decides the reader
  };
  const Case cases[] = {
      {"encrypted/rc4.xls", "same/book.xls", "book.xls"},
      {"encrypted/rc4_cryptoapi.xls", "same/book.xls", "book.xls"},
      {"encrypted/rc4_cryptoapi_40bit.xls", "same/book.xls", "book.xls"},
      {"encrypted/lo_velvet.xls", "encrypted/lo_plain.xls", "book.xls"},
      {"encrypted/standard.xlsx", "same/book.xlsx", "book.xlsx"},
      {"encrypted/agile_sha512.xlsx", "same/book.xlsx", "book.xlsx"},
      {"encrypted/agile_sha1.xlsx", "same/book.xlsx", "book.xlsx"},
      {"encrypted/standard.xlsb", "same/book.xlsb", "book.xlsb"},
      {"encrypted/agile_sha512.xlsb", "same/book.xlsb", "book.xlsb"},
      {"encrypted/agile_sha1.xlsb", "same/book.xlsb", "book.xlsb"},
      // Readers tried in turn: the legacy reader refuses the package, the
      // Office Open XML reader decrypts it.
      {"encrypted/agile_sha512.xlsx", "same/book.xlsx", "book.bin"},
      {"encrypted/rc4.xls", "same/book.xls", "book.XLS"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encrypted + std::string(" as ") + c.name);
    ToolRun plain = sheet_read_as(c.plain, dir.file(c.name));
    ASSERT_EQ(plain.status, 0) << plain.err;
    ToolRun encrypted = sheet_read_as(c.encrypted, dir.file(c.name));
    EXPECT_EQ(encrypted.status, 0);
    EXPECT_EQ(encrypted.err, "");
    EXPECT_EQ(encrypted.out, plain.out);
  }
}

TEST(EncryptedWorkbook, OtherPasswordsAndSchemesGiveOneMessage) {
  struct Case {
    const char* fixture;
    const char* message;
  };
  const Case cases[] = {
      {"encrypted/rc4_other_password.xls", "Xls error: the workbook is password protected"},
      {"encrypted/rc4_cryptoapi_other_password.xls",
       "Xls error: the workbook is password protected"},
      {"xls/lo_encrypted.xls", "Xls error: the workbook is password protected"},
      {"encrypted/standard_other_password.xlsx", "Xlsx error: the workbook is password protected"},
      {"encrypted/agile_other_password.xlsx", "Xlsx error: the workbook is password protected"},
      {"xlsx/encrypted.xlsx", "Xlsx error: the workbook is password protected"},
      {"xlsb/encrypted.xlsb", "Xlsb error: the workbook is password protected"},
      {"ods/encrypted.ods", "Ods error: the workbook is password protected"},
      {"ods/encrypted_package.ods", "Ods error: the workbook is password protected"},
      // The right password, but the package was changed after encryption.
      {"encrypted/agile_tampered.xlsx",
       "Xlsx error: the encrypted package fails its integrity check (damaged file)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    ToolRun run = run_tool({"sheet-read", fixture(c.fixture)});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Couldn't read the workbook: " + std::string(c.message) + "\n");
  }
}

TEST(EncryptedWorkbook, LegacySchemesWithoutACipherGiveTheMessage) {
  // XOR obfuscation, in Excel 97 (type 0) and Excel 5 form, and an RC4
  // header of a version that no writer uses.
  struct Case {
    const char* what;
    std::string filepass;
    bool biff5;
  };
  const Case cases[] = {
      {"XOR obfuscation", rec(0x002F, le16s(0) + le16s(0x1234) + le16s(0x5678)), false},
      {"Excel 5 obfuscation", rec(0x002F, le16s(0x1234) + le16s(0x5678)), true},
      {"an unknown RC4 version", rec(0x002F, le16s(1) + le16s(9) + le16s(9) + std::string(48, 0)),
       false},
      {"an RC4 header cut short", rec(0x002F, le16s(1) + le16s(1) + le16s(1) + "salt"), false},
      {"a CryptoAPI header cut short",
       rec(0x002F, le16s(1) + le16s(4) + le16s(2) + le32s(4) + le32s(500) + "x"), false},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(dir.file("b.xls"), xls_file(workbook_stream(c.filepass, {{"S", ""}}, c.biff5),
                                           c.biff5 ? "Book" : "Workbook"));
    ToolRun run = run_tool({"sheet-read", dir.file("b.xls")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "Couldn't read the workbook: Xls error: the workbook is password protected\n");
  }
}

TEST(EncryptedWorkbook, ADecryptedPackageIsStillCheckedForItsFormat) {
  TempDir dir;
  struct Case {
    const char* fixture;
    const char* name;
    const char* message;
  };
  const Case cases[] = {
      {"encrypted/agile_sha512.xlsx", "book.ods",
       "Ods error: not an OpenDocument file (the package is an Office Open XML workbook)"},
      {"encrypted/standard.xlsx", "book.xlsb",
       "Xlsb error: not a binary workbook (the workbook part is xl/workbook.xml)"},
      {"encrypted/standard.xlsx", "book.xls",
       "Xls error: the file is a password-protected Office Open XML workbook"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ToolRun run = sheet_read_as(c.fixture, dir.file(c.name));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Couldn't read the workbook: " + std::string(c.message) + "\n");
  }
}

TEST(EncryptedWorkbook, AnnotateFindsCellTexts) {
  TempDir dir;
  for (const char* file : {"encrypted/agile_sha512.xlsx", "encrypted/rc4_cryptoapi.xls"}) {
    SCOPED_TRACE(file);
    ToolOptions o;
    o.stdin_text = "{\"out\":\"n.md\",\"notes\":[{\"quote\":\"corner\"}]}";
    o.cwd = dir.path();
    ToolRun run = run_tool({"annotate", fixture(file)}, o);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "{\"notes\":[{\"comment\":\"\",\"location\":\"Cell Second!C3\",\"quote\":"
              "\"corner\"}],\"path\":\"n.md\"}");
  }
}

TEST(EncryptedWorkbook, Rc4KeyStream) {
  // The published test vectors of the cipher.
  struct Case {
    const char* key;
    const char* plain;
    const char* cipher;
  };
  const Case cases[] = {
      {"Key", "Plaintext", "\xBB\xF3\x16\xE8\xD9\x40\xAF\x0A\xD3"},
      {"Wiki", "pedia", "\x10\x21\xBF\x04\x20"},
      {"Secret", "Attack at dawn", "\x45\xA0\x1F\x64\x5F\xC3\x5B\x38\x35\x52\x54\x4B\x9B\xF5"}};
  for (const auto& c : cases) {
    std::string data = c.plain;
    Rc4(c.key).apply(data.data(), data.size());
    EXPECT_EQ(data, c.cipher) << c.key;
    // Skipping is applying without looking.
    std::string tail = std::string(c.plain).substr(2);
    Rc4 skipped(c.key);
    skipped.skip(2);
    skipped.apply(tail.data(), tail.size());
    EXPECT_EQ(tail, std::string(c.cipher).substr(2)) << c.key;
  }
}

TEST(EncryptedWorkbook, MissingCryptoLibraryIsOneLine) {
  auto api = load_crypto("libtavok-no-such-crypto.so.3");
  ASSERT_FALSE(api.ok());
  EXPECT_EQ(api.error().rfind("the crypto library could not be loaded: ", 0), 0u) << api.error();
  EXPECT_EQ(api.error().find('\n'), std::string::npos);
}

TEST(EncryptedWorkbook, WithoutTheCryptoLibrary) {
  // The library hidden behind an empty file in a mount namespace of the
  // tool's own: an encrypted workbook gets one line saying so, and every
  // other workbook reads as before, never needing the library.
  const std::string lib = "/usr/lib/x86_64-linux-gnu/libcrypto.so.3";
  if (!std::filesystem::exists(lib)) GTEST_SKIP() << "no " << lib;
  TempDir dir;
  auto run_hidden = [&](const std::string& file, const std::string& tag) {
    std::string cmd = "unshare -m sh -c 'mount --bind /dev/null \"" + lib +
                      "\" || exit 99; exec \"" TAVOK_BIN "\" sheet-read \"" + fixture(file) +
                      "\"' >\"" + dir.file(tag + ".out") + "\" 2>\"" + dir.file(tag + ".err") +
                      "\"";
    return run_shell(cmd).status;
  };
  int encrypted = run_hidden("encrypted/agile_sha512.xlsx", "enc");
  if (encrypted == 99 || encrypted == 127) GTEST_SKIP() << "cannot make a mount namespace here";
  EXPECT_EQ(encrypted, 1);
  std::string err = read_file(dir.file("enc.err"));
  EXPECT_EQ(err.rfind("Couldn't read the workbook: Xlsx error: the workbook is encrypted, and the "
                      "crypto library could not be loaded: ",
                      0),
            0u)
      << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;

  EXPECT_EQ(run_hidden("same/book.xlsx", "plain"), 0) << read_file(dir.file("plain.err"));
  EXPECT_EQ(read_file(dir.file("plain.out")).rfind("{\"sheets\":[{\"name\":\"Mixed\"", 0), 0u);
}

struct Streams {
  std::string info, package;
};

Streams streams_of(const std::string& file) {
  auto cf = CompoundFile::open(fixture(file));
  EXPECT_TRUE(cf.ok());
  return {*cf->read_stream("EncryptionInfo"), *cf->read_stream("EncryptedPackage")};
}

void replace(std::string& s, const std::string& from, const std::string& to) {
  auto at = s.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  s.replace(at, from.size(), to);
}

// Encryption descriptions are file content: every length and count in them
// is checked before it is used, and the password hashing is bounded.
TEST(EncryptedWorkbook, HostileDescriptionsAreRefusedQuickly) {
  Streams agile = streams_of("encrypted/agile_sha512.xlsx");
  Streams standard = streams_of("encrypted/standard.xlsx");
  struct Case {
    const char* what;
    Streams streams;
    const char* message;
  };
  std::vector<Case> cases;
  auto add = [&](const char* what, Streams s, const char* message) {
    cases.push_back({what, std::move(s), message});
  };
  {
    Streams s = agile;
    replace(s.info, "spinCount=\"100000\"", "spinCount=\"999999999\"");
    add("a spin count past the documented largest", s, "the workbook is password protected");
  }
  {
    Streams s = agile;
    replace(s.info, "cipherAlgorithm=\"AES\"", "cipherAlgorithm=\"DES\"");
    add("another cipher", s, "the workbook is password protected");
  }
  {
    Streams s = agile;
    replace(s.info, "hashSize=\"64\"", "hashSize=\"99\"");
    add("a hash size that is not the hash's", s, "the workbook is password protected");
  }
  {
    Streams s = agile;
    replace(s.info, "saltValue=\"", "saltValue=\"!");
    add("a salt that is not base64", s, "the workbook is password protected");
  }
  {
    Streams s = agile;
    s.info.resize(s.info.size() / 2);
    add("a description cut short", s, "the workbook is password protected");
  }
  {
    Streams s = agile;
    s.package[7] = '\x7F';  // a stated size of about 9 * 10^18 bytes
    add("a package size past the stream (agile)", s,
        "the encrypted package fails its integrity check (damaged file)");
  }
  {
    Streams s = standard;
    s.package[7] = '\x7F';
    add("a package size past the stream (standard)", s, "the encrypted package is truncated");
  }
  {
    Streams s = standard;
    s.info[8] = '\xFF';  // header size
    s.info[9] = '\xFF';
    add("a header larger than the description", s, "the workbook is password protected");
  }
  {
    Streams s = standard;
    s.info.resize(40);
    add("a standard description cut short", s, "the workbook is password protected");
  }
  {
    Streams s = standard;
    s.info[2] = '\x03';  // version 4.3: extensible encryption
    add("extensible encryption", s, "the workbook is password protected");
  }
  add("an empty description", {"", standard.package}, "the workbook is password protected");
  add("an empty package", {standard.info, ""}, "the encrypted package is truncated");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto start = std::chrono::steady_clock::now();
    auto r = decrypt_office_package(c.streams.info, c.streams.package);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.message);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  }
}

TEST(EncryptedWorkbook, TheDecryptedPackageIsNoFile) {
  // While the workbook is open, its decrypted package lives in an anonymous
  // memory file, which no other process can find by name.
  auto memory_files = [] {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      auto target = std::filesystem::read_symlink(e.path(), ec).string();
      if (target.rfind("/memfd:tavok-package", 0) == 0) ++n;
    }
    return n;
  };
  int before = memory_files();
  {
    auto wb = open_workbook(fixture("encrypted/standard.xlsx"), WorkbookFormat::OfficeOpenXml);
    ASSERT_TRUE(wb.ok()) << wb.error();
    EXPECT_EQ(memory_files(), before + 1);
    EXPECT_EQ((*wb)->sheet_names(), (std::vector<std::string>{"Mixed", "Second", "Empty"}));
  }
  EXPECT_EQ(memory_files(), before);
}

}  // namespace
}  // namespace tavok::test
