// The coprocessor requirement of the coprocessor build: the variable 87 decides first, otherwise
// the processor (class 3 on x86-64); without a coprocessor the program stops before anything else.
#include "numeric/coprocessor.hpp"

#include <gtest/gtest.h>

#include <string>

#include "numeric/real.hpp"
#include "tests/support/process.hpp"

namespace tx {
namespace {

constexpr const char* Refusal = "Numeric co-processor required";

TEST(Coprocessor, VariableDecidesFirstThenTheProcessor) {
  const struct {
    const char* value;
    int expected;
  } cases[] = {
      {"Y", 3},  {"y", 3}, {"yes", 3}, {"Yo", 3}, {"N", 0},    {"n", 0},
      {"no", 0}, {"", 0},  {"1", 0},   {" Y", 0}, {"true", 0}, {"0", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(detectcoprocessor(c.value), c.expected) << c.value;
  EXPECT_EQ(detectcoprocessor(nullptr), 3);  // x86-64 always carries the x87 unit
}

// Run as a program: every value of 87 that does not begin with Y or y stops the coprocessor build
// with the refusal and exit code 255; the standard build never asks. With Y or y the program goes
// on to its syntax help for "-h", which ends with exit code 0.
TEST(Coprocessor, ProgramRefusesToRunWithoutCoprocessor) {
  for (const char* value : {"N", "n", "no", "", "1"}) {
    const auto end = support::runprogram(TERRAX_PROGRAM, {"-h"}, {std::string("87=") + value});
    if (CoprocessorBuild) {
      EXPECT_EQ(end.exitcode, 255) << value;
      EXPECT_EQ(end.out, std::string(Refusal) + "\r\n") << value;
    } else {
      EXPECT_EQ(end.exitcode, 0) << value;
      EXPECT_EQ(end.out.find(Refusal), std::string::npos) << value;
    }
  }
  for (const char* value : {"Y", "y", "yes"}) {
    const auto end = support::runprogram(TERRAX_PROGRAM, {"-h"}, {std::string("87=") + value});
    EXPECT_EQ(end.exitcode, 0) << value;
    EXPECT_EQ(end.out.find(Refusal), std::string::npos) << value;
  }
}

}  // namespace
}  // namespace tx
