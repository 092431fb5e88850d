// Program entry of TERRAXON and TERRAX87.
#include "numeric/coprocessor.hpp"
#include "numeric/real.hpp"

int main(int /*argc*/, char** /*argv*/) {
  if constexpr (tx::CoprocessorBuild) tx::startcoprocessor();
  return 0;
}
