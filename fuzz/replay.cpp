// SPDX-License-Identifier: MIT
// Runs the fuzz target once on every file named, or in a folder named, for builds
// without libFuzzer: the tests replay the seeds and the known crashers through it.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

static void replay(const std::filesystem::path &path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<uint8_t> data{std::istreambuf_iterator<char>(file),
                            std::istreambuf_iterator<char>()};
  printf("%s\n", path.c_str());
  fflush(stdout); // names the culprit if the target crashes
  LLVMFuzzerTestOneInput(data.data(), data.size());
}

int main(int argc, char **argv) {
  for (int i = 1; i < argc; ++i) {
    if (!std::filesystem::is_directory(argv[i])) {
      replay(argv[i]);
      continue;
    }
    for (const auto &entry : std::filesystem::directory_iterator(argv[i]))
      if (entry.is_regular_file()) replay(entry.path());
  }
  return 0;
}
