// Builds small legacy workbooks in memory for the reader tests: BIFF record
// streams and the compound file that holds them, with the handles the tests
// need to damage them on purpose.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "formats/workbook.h"

namespace tavok::test {

// Keeps the low 16 bits and drops the rest without notice, so lengths and indexes passed here must
// fit.
inline std::string le16s(std::uint32_t v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
inline std::string le32s(std::uint32_t v) {
  return le16s(v & 0xFFFF) + le16s(v >> 16);
}
inline std::string f64s(double d) {
  std::string s(8, '\0');
  // Copies the bytes in the host's order, which is the file's order on a little-endian machine.
  std::memcpy(s.data(), &d, 8);
  return s;
}
// Overwrites four bytes in place and never grows the string: `at` + 4 must lie within it.
inline void put32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// One record: type, length, body.
inline std::string rec(std::uint16_t type, const std::string& body) {
  // The length field has 16 bits and the body is not split into continuation records, so callers
  // keep bodies short. An empty body gives just the four header bytes.
  return le16s(type) + le16s(static_cast<std::uint32_t>(body.size())) + body;
}

// BIFF8 texts: compressed (Latin-1 bytes) or UTF-16LE code units.
inline std::string text8(const std::string& latin1, bool short_length = false) {
  // The length counts characters and takes one or two bytes; the zero byte after it says that each
  // character is stored in one byte.
  std::string len = short_length ? std::string(1, static_cast<char>(latin1.size()))
                                 : le16s(static_cast<std::uint32_t>(latin1.size()));
  return len + std::string(1, '\0') + latin1;
}
inline std::string text16(const std::u16string& s, bool short_length = false) {
  std::string out = short_length ? std::string(1, static_cast<char>(s.size()))
                                 : le16s(static_cast<std::uint32_t>(s.size()));
  // The flag 1 announces two-byte units. The length before it counts units, so a surrogate pair
  // counts as two.
  out += '\x01';
  for (char16_t c : s) out += le16s(c);
  return out;
}

// Cell record bodies.
inline std::string cell_head(std::uint16_t row, std::uint16_t col, std::uint16_t xf = 15) {
  return le16s(row) + le16s(col) + le16s(xf);
}
inline std::string number_rec(std::uint16_t row, std::uint16_t col, double v,
                              std::uint16_t xf = 15) {
  return rec(0x0203, cell_head(row, col, xf) + f64s(v));
}
inline std::string rk_rec(std::uint16_t row, std::uint16_t col, std::uint32_t rk,
                          std::uint16_t xf = 15) {
  return rec(0x027E, cell_head(row, col, xf) + le32s(rk));
}
inline std::string boolerr_rec(std::uint16_t row, std::uint16_t col, std::uint8_t v, bool error) {
  // The value byte comes first, then the flag that tells an error code from a boolean: 07 01 is
  // #DIV/0!, 01 00 is true.
  return rec(0x0205, cell_head(row, col) + std::string(1, static_cast<char>(v)) +
                         std::string(1, error ? '\1' : '\0'));
}
inline std::string labelsst_rec(std::uint16_t row, std::uint16_t col, std::uint32_t index) {
  return rec(0x00FD, cell_head(row, col) + le32s(index));
}
// FORMULA with a cached number, or with the special result `kind` (0 text,
// 1 boolean, 2 error, 3 empty text) and its byte.
inline std::string formula_num(std::uint16_t row, std::uint16_t col, double v,
                               std::uint16_t xf = 15) {
  return rec(0x0006,
             cell_head(row, col, xf) + f64s(v) + le16s(0) + le32s(0) + le16s(3) + "\x1e\x01\x00");
}
inline std::string formula_special(std::uint16_t row, std::uint16_t col, std::uint8_t kind,
                                   std::uint8_t byte) {
  // FF FF in the last two bytes marks the eight-byte result as something other than a number. The
  // kind is in byte 0 and its value in byte 2: a cached true is 01 00 01 00 00 00 FF FF.
  std::string value = {
      static_cast<char>(kind), '\0', static_cast<char>(byte), '\0', '\0', '\0', '\xFF', '\xFF'};
  return rec(0x0006, cell_head(row, col) + value + le16s(0) + le32s(0) + le16s(3) + "\x1e\x01\x00");
}

struct SheetDef {
  std::string name;       // BIFF8: Latin-1 bytes; BIFF5: code-page bytes
  std::string body;       // the records between BOF and EOF
  std::uint8_t type = 0;  // BOUNDSHEET sheet type
  std::uint16_t bof_kind = 0x0010;
  bool bad_offset = false;  // BOUNDSHEET points nowhere
};

// A whole Workbook stream: globals (BOF, `globals`, BOUNDSHEETs, EOF) and
// the sheet substreams with BOUNDSHEET offsets filled in. `biff5` writes
// the Excel 5/95 layout.
inline std::string workbook_stream(const std::string& globals, const std::vector<SheetDef>& sheets,
                                   bool biff5 = false) {
  std::uint16_t version = biff5 ? 0x0500 : 0x0600;
  auto bof = [&](std::uint16_t kind) {
    std::string body = le16s(version) + le16s(kind) + le16s(0x0DBB) + le16s(0x07CC);
    // The BIFF8 body is 16 bytes long, the BIFF5 body 8.
    if (!biff5) body += le32s(0) + le32s(0x06);
    return rec(0x0809, body);
  };
  std::string out = bof(0x0005) + globals;
  std::vector<std::size_t> offset_at;
  for (const auto& s : sheets) {
    // The four zero bytes hold the place of the sheet's offset, which is not known until all the
    // globals are written.
    std::string body = le32s(0) + std::string(1, '\0') + std::string(1, static_cast<char>(s.type));
    // The BIFF5 name is a length byte and the bytes; text8 adds the flag byte that BIFF8 has
    // between them. Either way the length must fit in one byte.
    body += biff5 ? std::string(1, static_cast<char>(s.name.size())) + s.name : text8(s.name, true);
    // Taken before the record is appended: the 4 skips its type and length, so this is where the
    // offset field will be.
    offset_at.push_back(out.size() + 4);
    out += rec(0x0085, body);
  }
  out += rec(0x000A, "");
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    // The sheet's BOF is appended next, so the present size is its offset. With BIFF8, no extra
    // globals and one sheet "S", the BOUNDSHEET record starts at 20, its offset field is at 24,
    // the globals end at 37, and 37 is written at 24.
    put32(out, offset_at[i],
          sheets[i].bad_offset ? 0x7FFFFFF0u : static_cast<std::uint32_t>(out.size()));
    out += bof(sheets[i].bof_kind) + sheets[i].body + rec(0x000A, "");
  }
  return out;
}

// A compound file image with the layout facts the damage tests poke at.
struct CfbImage {
  std::string bytes;
  unsigned sector_shift = 9;
  std::vector<std::uint32_t> fat_sectors;
  // Streams placed in the mini stream have no entry here.
  std::map<std::string, std::vector<std::uint32_t>> chains;  // regular-sector streams
  std::vector<std::uint32_t> dir_chain;
  std::uint32_t mini_fat_start = 0xFFFFFFFE;
  std::size_t sector_offset(std::uint32_t id) const {
    // The header fills the first sector-sized block, so sector 0 starts at 512, or at 4096 with
    // the larger sectors.
    return (std::size_t{id} + 1) << sector_shift;
  }
  // Where the FAT entry for sector `id` lives in `bytes`.
  std::size_t fat_entry(std::uint32_t id) const {
    // A 512-byte sector holds 128 entries: sector 130 has its entry in the second FAT sector, 8
    // bytes in.
    std::uint32_t per = (1u << sector_shift) / 4;
    return sector_offset(fat_sectors[id / per]) + 4 * (id % per);
  }
  std::size_t mini_fat_entry(std::uint32_t id) const {
    // Treats the mini FAT as one unbroken stretch, which holds because build_cfb gives a chain
    // consecutive sectors. Usable only when the image has a mini stream.
    return sector_offset(mini_fat_start) + 4 * id;
  }
  // Offset of directory entry `index`.
  std::size_t dir_entry(std::uint32_t index) const {
    // Four entries fit in a 512-byte sector. Entry 0 is the root, and stream i of the list passed
    // to build_cfb is entry i + 1.
    std::uint32_t per = (1u << sector_shift) / 128;
    return sector_offset(dir_chain[index / per]) + 128 * (index % per);
  }
};

struct CfbOptions {
  unsigned sector_shift = 9;              // 9 (version 3) or 12 (version 4)
  bool use_mini_stream = true;            // streams below 4096 bytes go to the mini stream
  std::uint32_t padding_fat_sectors = 0;  // extra FAT sectors, to need a DIFAT
};

inline CfbImage build_cfb(const std::vector<std::pair<std::string, std::string>>& streams,
                          const CfbOptions& opt = {}) {
  // Sector numbers follow the order of appending: large streams, mini stream, mini FAT, directory,
  // FAT, DIFAT. The FAT comes late because its size depends on everything before it.
  CfbImage img;
  img.sector_shift = opt.sector_shift;
  const std::size_t ss = std::size_t{1} << opt.sector_shift;
  const std::uint32_t per = static_cast<std::uint32_t>(ss / 4);
  constexpr std::uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFat = 0xFFFFFFFD,
                          kDif = 0xFFFFFFFC;
  std::vector<std::string> sectors;
  std::vector<std::uint32_t> fat;
  // Grows `sectors` and `fat` in step, so that fat[i] describes sectors[i]. 1300 bytes in 512-byte
  // sectors take three, linked 0 to 1 to 2 to end, the last padded with zeros. Empty data takes
  // none and returns no ids.
  auto add_chain = [&](const std::string& data) {
    std::vector<std::uint32_t> ids;
    for (std::size_t at = 0; at < data.size(); at += ss) {
      std::string s = data.substr(at, ss);
      s.resize(ss, '\0');
      ids.push_back(static_cast<std::uint32_t>(sectors.size()));
      sectors.push_back(std::move(s));
      fat.push_back(kEnd);
    }
    for (std::size_t i = 0; i + 1 < ids.size(); ++i) fat[ids[i]] = ids[i + 1];
    return ids;
  };

  std::string mini;
  std::vector<std::uint32_t> mini_fat;
  struct Placed {
    std::uint32_t start;
    std::uint64_t size;
  };
  std::vector<Placed> placed;
  for (const auto& [name, data] : streams) {
    // The limit is the same 4096 that the header states at 0x38; the two must change together.
    if (opt.use_mini_stream && data.size() < 4096) {
      std::uint32_t first = static_cast<std::uint32_t>(mini_fat.size());
      // Mini sectors are 64 bytes, rounded up: 100 bytes take two.
      std::size_t n = (data.size() + 63) / 64;
      for (std::size_t i = 0; i < n; ++i) {
        mini_fat.push_back(i + 1 < n ? first + static_cast<std::uint32_t>(i) + 1 : kEnd);
      }
      std::string d = data;
      d.resize(n * 64, '\0');
      mini += d;
      // The size recorded is the unpadded one, since the directory needs the true length. An empty
      // stream starts at the end mark.
      placed.push_back({n ? first : kEnd, data.size()});
    } else {
      auto ids = add_chain(data);
      img.chains[name] = ids;
      placed.push_back({ids.empty() ? kEnd : ids[0], data.size()});
    }
  }
  std::uint32_t mini_start = kEnd;
  if (!mini.empty()) {
    auto ids = add_chain(mini);
    mini_start = ids[0];
    std::string mf;
    for (std::uint32_t v : mini_fat) mf += le32s(v);
    img.mini_fat_start = add_chain(mf)[0];
  }

  // Directory: the root, then the streams as a chain of right siblings.
  std::string dir;
  auto entry = [&](const std::string& name, std::uint8_t type, std::uint32_t right,
                   std::uint32_t child, std::uint32_t start, std::uint64_t size) {
    std::string e(128, '\0');
    // Writes every second byte, which is UTF-16LE for ASCII names. The field holds 64 bytes with
    // the terminator, so a name may have at most 31 characters.
    for (std::size_t i = 0; i < name.size(); ++i) e[2 * i] = name[i];
    // Counted in bytes with the terminating zero: "Workbook" gives 18.
    e[64] = static_cast<char>(2 * (name.size() + 1));
    e[66] = static_cast<char>(type);
    e[67] = 1;
    put32(e, 68, 0xFFFFFFFF);
    put32(e, 72, right);
    put32(e, 76, child);
    put32(e, 116, start);
    put32(e, 120, static_cast<std::uint32_t>(size));
    dir += e;
  };
  // The root's start and size describe the mini stream, and its child is the first stream's entry,
  // or none.
  entry("Root Entry", 5, 0xFFFFFFFF, streams.empty() ? 0xFFFFFFFF : 1, mini_start, mini.size());
  for (std::size_t i = 0; i < streams.size(); ++i) {
    std::uint32_t right = i + 1 < streams.size() ? static_cast<std::uint32_t>(i + 2) : 0xFFFFFFFF;
    entry(streams[i].first, 2, right, 0xFFFFFFFF, placed[i].start, placed[i].size);
  }
  img.dir_chain = add_chain(dir);

  // FAT sectors (and DIFAT sectors beyond the header's 109) at the end.
  std::uint32_t nfat = 0, ndif = 0;
  // The FAT also has to list its own sectors and those of the DIFAT, so the counts are repeated
  // until they settle. With 128 other sectors of 512 bytes the first pass asks for one FAT sector;
  // that makes 129, which needs two; 130 still needs two, and the loop ends.
  while (true) {
    std::uint32_t total = static_cast<std::uint32_t>(sectors.size()) + nfat + ndif;
    std::uint32_t need = (total + per - 1) / per + opt.padding_fat_sectors;
    // The last slot of a DIFAT sector is the link to the next, which leaves 127 of 128 for FAT
    // sectors. A need of 110 to 236 takes one, 237 takes two.
    std::uint32_t need_dif = need > 109 ? (need - 109 + per - 2) / (per - 1) : 0;
    if (need == nfat && need_dif == ndif) break;
    nfat = need;
    ndif = need_dif;
  }
  std::uint32_t first_fat = static_cast<std::uint32_t>(sectors.size());
  for (std::uint32_t i = 0; i < nfat; ++i) {
    img.fat_sectors.push_back(first_fat + i);
    // From here `fat` runs ahead of `sectors`: the FAT must be complete before its own sectors can
    // be written out.
    fat.push_back(kFat);
  }
  std::uint32_t first_dif = first_fat + nfat;
  for (std::uint32_t i = 0; i < ndif; ++i) fat.push_back(kDif);
  fat.resize(std::size_t{nfat} * per, kFree);
  for (std::uint32_t i = 0; i < nfat; ++i) {
    std::string s;
    for (std::uint32_t k = 0; k < per; ++k) s += le32s(fat[i * per + k]);
    sectors.push_back(s);
  }
  for (std::uint32_t d = 0; d < ndif; ++d) {
    std::string s;
    for (std::uint32_t k = 0; k + 1 < per; ++k) {
      // The header lists FAT sectors 0 to 108, so the first DIFAT sector starts at 109.
      std::size_t idx = 109 + d * (per - 1) + k;
      s += le32s(idx < nfat ? first_fat + static_cast<std::uint32_t>(idx) : kFree);
    }
    s += le32s(d + 1 < ndif ? first_dif + d + 1 : kEnd);
    sectors.push_back(s);
  }

  std::string header(512, '\0');
  const unsigned char sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::memcpy(header.data(), sig, 8);
  header.replace(0x18, 2, le16s(0x3E));
  header.replace(0x1A, 2, le16s(opt.sector_shift == 12 ? 4 : 3));
  header.replace(0x1C, 2, le16s(0xFFFE));
  header.replace(0x1E, 2, le16s(opt.sector_shift));
  header.replace(0x20, 2, le16s(6));
  put32(header, 0x2C, nfat);
  put32(header, 0x30, img.dir_chain[0]);
  put32(header, 0x38, 4096);
  put32(header, 0x3C, img.mini_fat_start);
  put32(header, 0x40, static_cast<std::uint32_t>((mini_fat.size() * 4 + ss - 1) / ss));
  put32(header, 0x44, ndif ? first_dif : kEnd);
  put32(header, 0x48, ndif);
  for (std::uint32_t i = 0; i < 109; ++i) {
    put32(header, 0x4C + 4 * i, i < nfat ? first_fat + i : kFree);
  }
  // Padded to a whole sector, as sector_offset() counts on.
  header.resize(ss, '\0');
  img.bytes = header;
  for (const auto& s : sectors) img.bytes += s;
  return img;
}

// A workbook stream wrapped in a compound file under `name`.
inline std::string xls_file(const std::string& stream, const std::string& name = "Workbook",
                            const CfbOptions& opt = {}) {
  // Returns the bytes alone. A test that needs sector positions calls build_cfb itself.
  return build_cfb({{name, stream}}, opt).bytes;
}

}  // namespace tavok::test
