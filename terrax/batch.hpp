// A batch: consecutive whole features of one input, the unit that the threads share. A batch is
// read, converted and formatted by one thread; the batches are written in their input's order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "geometry.hpp"

namespace tx::cli {

// An attribute value of a GIS source (dates and times are carried as their text).
using Value = std::variant<std::monostate, long long, double, std::string>;

enum class FieldType : std::uint8_t { integer, real, text };

struct Field {
  std::string name;
  FieldType type = FieldType::text;
};

// One message for standard error, in the input's order: `key` is the source line (text inputs)
// or the feature's ordinal (GIS sources), `vertex` orders the messages of one feature.
struct Message {
  long key = 0;
  long vertex = 0;
  std::string text;
};

struct Batch {
  std::vector<Feature> features;
  std::vector<std::vector<Value>> rows;  // attributes, one row per feature (GIS sources)
  std::vector<Message> messages;
  std::size_t points = 0;  // input points, for the progress line
  std::size_t failed = 0;  // points that failed or are suspect
  std::string text;        // the batch in a text format, when the output is one
  bool stop = false;       // --strict: the batch met a failed point
  // Features of batches already written, whose buffers the reader fills again in place of new
  // ones (see FeatureSpares): none is a feature of this batch.
  std::vector<Feature> spare;
  // The buffer that a line is cut in at the frame's edge: the old buffer of the line cut last.
  Path cut;
};

}  // namespace tx::cli
