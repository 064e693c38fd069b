// Helpers for the sheet-write tests: reading members of a written package,
// building documents and running the tool as another user.
#pragma once

#include <minizip/unzip.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "json/book.h"
#include "support/run_tool.h"

namespace tavok::test {

// The uncompressed bytes of one member of a ZIP archive, checked against its
// CRC; none when the archive or the member is missing or damaged.
inline std::optional<std::string> zip_member(const std::string& zip, const std::string& name) {
  unzFile z = unzOpen64(zip.c_str());
  if (!z) return std::nullopt;
  std::optional<std::string> out;
  if (unzLocateFile(z, name.c_str(), 1) == UNZ_OK && unzOpenCurrentFile(z) == UNZ_OK) {
    std::string data;
    char buf[65536];
    int n;
    while ((n = unzReadCurrentFile(z, buf, sizeof buf)) > 0) data.append(buf, n);
    if (unzCloseCurrentFile(z) == UNZ_OK && n == 0) out = std::move(data);
  }
  unzClose(z);
  return out;
}

// The member names in archive order; empty when the archive cannot be read.
inline std::vector<std::string> zip_names(const std::string& zip) {
  std::vector<std::string> names;
  unzFile z = unzOpen64(zip.c_str());
  if (!z) return names;
  for (int r = unzGoToFirstFile(z); r == UNZ_OK; r = unzGoToNextFile(z)) {
    char name[1024];
    if (unzGetCurrentFileInfo64(z, nullptr, name, sizeof name, nullptr, 0, nullptr, 0) == UNZ_OK) {
      names.emplace_back(name);
    }
  }
  unzClose(z);
  return names;
}

// True when every member of the archive reads back with a correct CRC.
inline bool zip_complete(const std::string& zip) {
  auto names = zip_names(zip);
  if (names.empty()) return false;
  for (const auto& n : names) {
    if (!zip_member(zip, n)) return false;
  }
  return true;
}

inline bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// What saves left in `dir`: the paths of the private directories (named
// ".tavok-" and 12 of [a-z0-9]) that hold a new file during a save.
inline std::vector<std::string> save_leftovers(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (name.starts_with(".tavok-")) out.push_back(e.path().string());
  }
  return out;
}

// The file `name` that a failed rename kept in the one private directory
// left in `dir`; empty when there is not exactly one.
inline std::string kept_file(const std::string& dir, const std::string& name) {
  std::string found;
  for (const auto& d : save_leftovers(dir)) {
    if (exists(d + "/" + name)) {
      if (!found.empty()) return {};
      found = d + "/" + name;
    }
  }
  return found;
}

// A document of `rows` rows of `cols` distinct texts and numbers, which
// compress badly.
inline std::string big_request(int rows, int cols, unsigned seed = 7) {
  std::string s = R"({"sheets":[{"name":"Big","rows":[)";
  std::mt19937 rng(seed);
  for (int r = 0; r < rows; ++r) {
    s += r ? ",[" : "[";
    for (int c = 0; c < cols; ++c) {
      if (c) s += ',';
      if (c % 2) {
        s += std::to_string(rng() % 100000);
      } else {
        s += "\"t" + std::to_string(rng()) + "\"";
      }
    }
    s += ']';
  }
  return s + "]}]}";
}

// A document of one sheet.
inline Book one_sheet(std::vector<std::vector<JsonValue>> rows, std::string name = "Sheet") {
  Book b;
  b.sheets.push_back(Sheet{std::move(name), std::move(rows), false});
  return b;
}

}  // namespace tavok::test
