/* The md4c peer of bench/markdown.sh: Markdown from standard input to HTML
 * on standard output with md4c's GitHub dialect, read whole and written
 * through one large buffer, as a previewer embedding md4c would do. */
#include <md4c-html.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void write_out(const MD_CHAR* text, MD_SIZE size, void* data) {
  fwrite(text, 1, size, (FILE*)data);
}

int main(void) {
  size_t cap = 1 << 20, len = 0, n;
  char* buf = malloc(cap);
  while (buf != NULL && (n = fread(buf + len, 1, cap - len, stdin)) > 0) {
    len += n;
    if (len == cap) buf = realloc(buf, cap *= 2);
  }
  if (buf == NULL) return 1;
  static char out[1 << 20];
  setvbuf(stdout, out, _IOFBF, sizeof out);
  if (md_html(buf, (MD_SIZE)len, write_out, stdout, MD_DIALECT_GITHUB, 0) != 0) return 1;
  free(buf);
  return fflush(stdout) == 0 ? 0 : 1;
}
