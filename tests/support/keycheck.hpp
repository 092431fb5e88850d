// Terminal bytes through the key decoder and the line editor, as the console joins them, with the
// promises both make checked after every byte. Shared by the randomised test of the suite and the
// libFuzzer target; no test framework here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <set>
#include <string>

#include "console/keys.hpp"
#include "console/lineinput.hpp"

namespace tx::support {

// Feeds `size` bytes; a byte 0xFF followed by any byte stands for the short wait after an Esc
// instead (0xFF itself is fed when it ends the input). Returns what was broken, or "" when nothing.
inline std::string checkkeys(const std::uint8_t* data, std::size_t size) {
  static const std::set<int> scans = {3,  15, 59, 60, 61, 62, 63, 64, 65, 66, 67,  68,
                                      71, 72, 73, 75, 77, 79, 80, 81, 82, 83, 133, 134};
  KeyDecoder decoder;
  LineInput editor;
  editor.begin();
  std::deque<int> keys;
  std::string echo;
  bool scanfollows = false;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFF && i + 1 < size) {
      ++i;
      decoder.timeout(keys);
    } else {
      decoder.feed(data[i], keys);
    }
    if (keys.size() > 32) return "more keys than one byte can make";
    while (!keys.empty()) {
      const int key = keys.front();
      keys.pop_front();
      if (key < 0 || key > 255) return "key out of range: " + std::to_string(key);
      if (scanfollows && !scans.contains(key)) return "no scan code: " + std::to_string(key);
      const bool wasscan = scanfollows;
      scanfollows = !wasscan && key == 0;
      echo.clear();
      const bool done = editor.feed(key, echo);
      if (editor.length() > LineInput::MaxCharacters) return "line longer than its limit";
      if (done) {
        if (wasscan || key != keycode::Enter) return "a line ended by a key other than Enter";
        const std::string& line = editor.line();
        if (line.size() < 2 || line.substr(line.size() - 2) != "\r\n") return "no CR LF";
        for (std::size_t k = 0; k + 2 < line.size(); ++k) {
          if (static_cast<unsigned char>(line[k]) < 0x20) return "control byte in the line";
        }
        if (echo.size() < 2 || echo.substr(echo.size() - 2) != "\r\n") return "no CR LF echoed";
        editor.begin();
      }
    }
  }
  return "";
}

}  // namespace tx::support
