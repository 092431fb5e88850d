// Random terminal bytes through the key decoder and the line editor (the sanitizer build finds
// undefined behaviour on the way): a fixed seed, so that a failure repeats.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "tests/support/keycheck.hpp"

namespace tx {
namespace {

TEST(KeyFuzz, RandomBytesKeepEveryPromise) {
  // Bytes that make sequences likely: Esc, the introducers, digits, ';', finals, line keys, and
  // the rest of the byte range, UTF-8 lead and continuation bytes included.
  const std::vector<std::uint8_t> likely = {0x1B, '[',  'O',  '[',  ';',  '~',  'A',  'Z',  'P',
                                            '\r', 0x7F, 0x08, 0x01, 0x04, 0x06, 0x13, 0x00, 0xFF};
  std::mt19937 random(4099);
  std::uniform_int_distribution<int> pick(0, 99);
  std::uniform_int_distribution<int> anybyte(0, 255);
  std::uniform_int_distribution<int> digit('0', '9');
  std::uniform_int_distribution<std::size_t> which(0, likely.size() - 1);
  for (int run = 0; run < 400; ++run) {
    std::vector<std::uint8_t> bytes(1000);
    for (auto& b : bytes) {
      const int p = pick(random);
      b = static_cast<std::uint8_t>(p < 35   ? digit(random)
                                    : p < 70 ? likely[which(random)]
                                             : anybyte(random));
    }
    const std::string broken = support::checkkeys(bytes.data(), bytes.size());
    ASSERT_EQ(broken, "") << "run " << run;
  }
}

}  // namespace
}  // namespace tx
