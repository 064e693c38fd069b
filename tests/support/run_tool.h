// Runs the built tavok-kit binary with arguments and standard input, and
// collects what it wrote and how it ended (run_process with the common
// options); and the file helpers the tests share.
#pragma once

#include <string>
#include <vector>

#include "support/process.h"

namespace tavok::test {

using ToolRun = ProcessRun;

using ToolOptions = ProcessOptions;

inline ToolRun run_tool(const std::vector<std::string>& args, const ToolOptions& options = {}) {
  return run_process(args, options);
}
inline ToolRun run_tool(const std::vector<std::string>& args, const std::string& stdin_text) {
  return run_process(args, {}, stdin_text);
}

// The path of the built binary.
std::string tool_path();
// Reads a whole file (test fixtures, written outputs).
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& data);
std::string fixture(const std::string& relative);

}  // namespace tavok::test
