// The whole public interface of the terrax library.
//
//   terrax/projection.hpp  forward and inverse, one point or arrays, in three arithmetics
//   terrax/pool.hpp        worker threads started once, for the array calls and ordered streams
//   terrax/text.hpp        the text forms of numbers in each arithmetic
//   terrax/files.hpp       X/Y reader and writer, ASCII and ATLAS writers, file conversion
//   terrax/version.hpp     the library's version
#pragma once

#include "terrax/files.hpp"
#include "terrax/pool.hpp"
#include "terrax/projection.hpp"
#include "terrax/text.hpp"
#include "terrax/version.hpp"
