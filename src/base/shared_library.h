// Libraries that only some jobs need (the spreadsheet writer, the inflater,
// the crypto library) are opened at run time, so that no other job pays for
// them at start-up. A loader opens one by its versioned name and fills a
// table of its functions; the handle stays open for the rest of the run.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace tavok {

class LibraryLoader {
 public:
  // `what` names the library in messages, e.g. "the inflate library".
  LibraryLoader(const char* soname, std::string_view what);
  LibraryLoader(const LibraryLoader&) = delete;
  LibraryLoader& operator=(const LibraryLoader&) = delete;
  ~LibraryLoader();

  // Sets `slot` to the function `name`; a missing one is reported by finish.
  template <class F>
  void bind(const char* name, F& slot) {
    void* sym = lookup(name);
    if (sym) slot = reinterpret_cast<F>(sym);
  }

  // Fails with "{what} could not be loaded: {why}" or "{what} {soname} has
  // no function {name}" (the library is then closed again); on success the
  // library stays loaded.
  Result<void> finish();

 private:
  void* lookup(const char* name);

  const char* soname_;
  std::string what_;
  void* handle_ = nullptr;
  std::string open_error_;
  std::string missing_;
  bool kept_ = false;
};

}  // namespace tavok
