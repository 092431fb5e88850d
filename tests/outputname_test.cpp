#include "conversion/outputname.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tx {
namespace {

TEST(OutputName, BesideTheInput) {
  const std::string longdir = "/" + std::string(90, 'd') + "/";
  const struct {
    const char* input;
    std::string output;
  } cases[] = {
      {"/data/COAST.XY", "/data/COAST.DAT"},
      {"/data/COAST.DAT", "/data/COAST.NEW"},
      {"coast.dat", "coast.NEW"},
      {"coast.NEW", "coast.DAT"},
      {"coast", "coast.DAT"},
      // Everything from the first dot of the name is replaced; dots in directories stay.
      {"maps/RIVERS.OLD.XY", "maps/RIVERS.DAT"},
      {"maps.v2/rivers", "maps.v2/rivers.DAT"},
      {"../maps/rivers.xy", "../maps/rivers.DAT"},
      // Nothing is cut: long base names and directories stay whole.
      {"/maps/SHORELINE.XY", "/maps/SHORELINE.DAT"},
      {"/maps/coast.xyzzy", "/maps/coast.DAT"},
      // A colon or a backslash is an ordinary character of a Linux name.
      {"A:RIVERS.OLD.XY", "A:RIVERS.DAT"},
      {"C:\\DATA\\COAST.XY", "C:\\DATA\\COAST.DAT"},
      // Every letter case of DAT counts as DAT, so the output never names the input where
      // letter case is ignored; anything longer or shorter does not.
      {"coast.Dat", "coast.NEW"},
      {"coast.dAT", "coast.NEW"},
      {"coast.DATA", "coast.DAT"},
      {"coast.DA", "coast.DAT"},
      {"coast.DAT.xy", "coast.DAT"},
      // Standard input, a directory name, a hidden file.
      {"", ".DAT"},
      {"maps/", "maps/.DAT"},
      {"maps/.profile", "maps/.DAT"},
  };
  for (const auto& c : cases) EXPECT_EQ(outputname(c.input), c.output) << c.input;
  EXPECT_EQ(outputname(longdir + "COAST.XY"), longdir + "COAST.DAT");
}

}  // namespace
}  // namespace tx
