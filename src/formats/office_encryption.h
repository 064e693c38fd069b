// Office documents encrypted with the password that Office applications use
// when the user gave none ("VelvetSweatshop"): Excel saves a workbook with
// protected structure or sheets this way and opens it without asking, so a
// reader must too. Any other password cannot be known, and such a file gets
// kPasswordProtected.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "formats/zip_archive.h"

namespace tavok {

// The description of every encrypted workbook that cannot be read (another
// password, a scheme not supported); the reader puts its prefix in front.
inline constexpr std::string_view kPasswordProtected = "the workbook is password protected";

// The default password as the key derivations take it: UTF-16LE bytes.
std::string default_password_utf16();

// Decrypts an Office Open XML package encrypted with the default password,
// given the EncryptionInfo and EncryptedPackage streams of its compound
// file (Standard encryption, AES-ECB with SHA-1, and Agile encryption,
// AES-CBC with the hash its description names; Agile's integrity HMAC is
// checked). The result is the package (ZIP) bytes, never longer than
// `package`. Errors: kPasswordProtected, a damaged description, or the
// crypto library failing to load.
Result<std::string> decrypt_office_package(std::string_view info, std::string_view package);

// What a failed ZipArchive::open left to try.
struct PackageOpen {
  std::unique_ptr<ZipArchive> zip;  // set when the package opened
  Failure failure;                  // otherwise: why not
  bool compound_file = false;       // the file is a compound file, not a ZIP
  bool encrypted = false;           // it holds an encrypted package, or the
                                    // ZIP archive encrypted members
};

// Opens the package at `path`: a ZIP archive, or a compound file holding an
// Office Open XML package encrypted with the default password, whose
// decrypted package is then read from an anonymous memory file (never from
// a file others could see). The error of a file that is neither is
// ZipArchive::open's; an encrypted package that cannot be decrypted gives
// kPasswordProtected (or the crypto library's failure), and so does a ZIP
// archive with encrypted members (no Office application writes one; its
// password cannot be known).
PackageOpen open_office_package(std::string_view path);

}  // namespace tavok
