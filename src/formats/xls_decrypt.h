// Decryption of legacy workbooks (BIFF8) encrypted with the default password
// that Excel uses for a workbook saved with protected structure or sheets:
// RC4 and RC4 CryptoAPI, as the FILEPASS record describes them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tavok {

// Decrypts in place the records of the Workbook stream `stream` that follow
// the FILEPASS record whose header starts at `filepass_at`. Record headers,
// the records that are never encrypted and the sheet offsets of BOUNDSHEET
// records stay as they are, so every record keeps its place. Errors are
// bare details: kPasswordProtected for another password or another scheme
// (XOR obfuscation), or the crypto library failing to load.
Result<void> decrypt_xls_stream(std::string& stream, std::size_t filepass_at);

}  // namespace tavok
