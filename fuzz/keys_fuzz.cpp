// libFuzzer target: terminal bytes through the key decoder and the line editor.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/support/keycheck.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string broken = tx::support::checkkeys(data, size);
  if (!broken.empty()) {
    std::fprintf(stderr, "%s\n", broken.c_str());
    std::abort();
  }
  return 0;
}
