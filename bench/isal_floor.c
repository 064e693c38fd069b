/* The ISA-L floor of sheet-read: inflates one ZIP member with isal_inflate
 * and computes its CRC-32 (what the tool's ZIP reader does for every member),
 * writing nothing. Central directory parsing is minimal: enough for the
 * benchmark's own generated files.
 *   cc -O2 bench/isal_floor.c -o isal_floor -lisal
 *   isal_floor FILE MEMBER [MEMBER...] */
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static unsigned char *whole;
static long whole_size;

static uint32_t le(const unsigned char *p, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

static int inflate_member(const char *name) {
  long eocd = whole_size - 22;
  while (eocd >= 0 && le(whole + eocd, 4) != 0x06054b50) --eocd;
  if (eocd < 0) return fprintf(stderr, "no central directory\n"), 1;
  uint32_t count = le(whole + eocd + 10, 2), at = le(whole + eocd + 16, 4);
  for (uint32_t i = 0; i < count; ++i) {
    const unsigned char *e = whole + at;
    uint32_t nlen = le(e + 28, 2), xlen = le(e + 30, 2), clen = le(e + 32, 2);
    if (nlen == strlen(name) && memcmp(e + 46, name, nlen) == 0) {
      uint32_t method = le(e + 10, 2), csize = le(e + 20, 4), usize = le(e + 24, 4);
      uint32_t crc_want = le(e + 16, 4);
      const unsigned char *local = whole + le(e + 42, 4);
      const unsigned char *data = local + 30 + le(local + 26, 2) + le(local + 28, 2);
      static unsigned char out[1 << 18];
      uint32_t crc = 0;
      uint64_t total = 0;
      if (method == 0) {
        crc = crc32_gzip_refl(0, (unsigned char *)data, csize);
        total = csize;
      } else {
        struct inflate_state *st = malloc(sizeof *st);
        isal_inflate_init(st);
        st->crc_flag = ISAL_DEFLATE;
        st->next_in = (unsigned char *)data;
        st->avail_in = csize;
        while (st->block_state != ISAL_BLOCK_FINISH) {
          st->next_out = out;
          st->avail_out = sizeof out;
          if (isal_inflate(st) < 0) return fprintf(stderr, "corrupt %s\n", name), 1;
          uint32_t made = sizeof out - st->avail_out;
          if (made == 0 && st->avail_in == 0) break;
          crc = crc32_gzip_refl(crc, out, made);
          total += made;
        }
        free(st);
      }
      if (total != usize || crc != crc_want) return fprintf(stderr, "bad %s\n", name), 1;
      return 0;
    }
    at += 46 + nlen + xlen + clen;
  }
  return fprintf(stderr, "no member %s\n", name), 1;
}

int main(int argc, char **argv) {
  if (argc < 3) return fprintf(stderr, "usage: isal_floor FILE MEMBER...\n"), 2;
  FILE *f = fopen(argv[1], "rb");
  if (!f) return perror(argv[1]), 1;
  fseek(f, 0, SEEK_END);
  whole_size = ftell(f);
  fseek(f, 0, SEEK_SET);
  whole = malloc(whole_size);
  if (fread(whole, 1, whole_size, f) != (size_t)whole_size) return perror("read"), 1;
  fclose(f);
  for (int i = 2; i < argc; ++i)
    if (inflate_member(argv[i])) return 1;
  return 0;
}
