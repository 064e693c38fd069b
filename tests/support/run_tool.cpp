#include "support/run_tool.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tavok::test {

std::string tool_path() {
  return TAVOK_BIN;
}

std::string fixture(const std::string& relative) {
  return std::string(TAVOK_FIXTURES) + "/" + relative;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace tavok::test
