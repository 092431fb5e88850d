// The console line input and the decoding of the terminal's key sequences.
#include "console/lineinput.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/keys.hpp"

namespace tx {
namespace {

using namespace std::string_literals;

std::vector<int> decode(const std::string& bytes, bool thenwait = true) {
  KeyDecoder d;
  std::deque<int> keys;
  for (const char c : bytes) d.feed(static_cast<unsigned char>(c), keys);
  if (thenwait) d.timeout(keys);
  return {keys.begin(), keys.end()};
}

TEST(KeyDecoder, SequencesAndBytes) {
  struct Case {
    const char* bytes;
    std::vector<int> keys;
  };
  const Case cases[] = {
      {"a1\r", {'a', '1', 13}},
      {"\x7f\x08", {8, 8}},  // DEL and BS are both Backspace
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {0, 72, 0, 80, 0, 77, 0, 75}},
      {"\x1bOA\x1bOH\x1bOF", {0, 72, 0, 71, 0, 79}},
      {"\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {0, 71, 0, 79, 0, 71, 0, 79, 0, 71, 0, 79}},
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {0, 82, 0, 83, 0, 73, 0, 81}},
      {"\x1bOP\x1bOS\x1b[11~\x1b[15~\x1b[17~\x1b[21~", {0, 59, 0, 62, 0, 59, 0, 63, 0, 64, 0, 68}},
      {"\x1b[23~\x1b[24~\x1b[[A\x1b[[E\x1b[Z", {0, 133, 0, 134, 0, 59, 0, 63, 0, 15}},
      {"\x1b[1;5A\x1b[3;2~", {0, 72, 0, 83}},  // modifiers are dropped
      {"\x1b[200~x\x1b[?1;2c", {'x'}},         // unknown sequences are swallowed whole
      {"\x1b", {27}},                          // a lone Esc after the wait
      {"\x1bx", {27, 'x'}},
      {"\x1b\x1b[A", {27, 0, 72}},
      {"\x1b[", {27, '['}},
      {"\x1b[12\r", {13}},  // a broken sequence is dropped, the byte stays a key
      // A parameter of any length names no key (and overflows nothing); leading zeros count not.
      {"\x1b[9999999999999~x\x1b[99999999999;5A", {'x', 0, 72}},
      {"\x1b[0000000024~", {0, 134}},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << testing::PrintToString(c.bytes);
  // Without the wait an Esc is held: it may start a sequence.
  EXPECT_EQ(decode("\x1b", false), std::vector<int>{});
  // Ctrl-@ sends NUL: a key without a character, so the key after it stays a key.
  EXPECT_EQ(decode(std::string(1, '\0') + "1"), (std::vector<int>{0, 3, '1'}));
}

struct Typed {
  std::string line;  // without CR LF
  std::string echo;
};

// Feeds the keys of `first` (ending with Enter), then those of `second`.
Typed type(const std::string& keys, const std::string& earlier = "") {
  LineInput in;
  std::string echo;
  if (!earlier.empty()) {
    in.begin();
    for (const char c : earlier) in.feed(static_cast<unsigned char>(c), echo);
    echo.clear();
  }
  in.begin();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const bool done = in.feed(static_cast<unsigned char>(keys[i]), echo);
    if (done) {
      EXPECT_EQ(i + 1, keys.size()) << "Enter ends the line";
      EXPECT_EQ(in.line().substr(in.line().size() - 2), "\r\n");
      return {in.line().substr(0, in.line().size() - 2), echo};
    }
  }
  ADD_FAILURE() << "no Enter";
  return {};
}

TEST(LineInput, EditingKeys) {
  struct Case {
    const char* earlier;
    std::string keys;
    const char* line;
    const char* echo;
  };
  const Case cases[] = {
      {"", "12.5\r", "12.5", "12.5\r\n"},
      {"", "13\b4\r", "14", "13\b \b4\r\n"},
      {"",
       "13\x13"
       "4\r",
       "14", "13\b \b4\r\n"},                              // Ctrl-S
      {"", "\b\bx\r", "x", "x\r\n"},                       // nothing to remove
      {"", "abc\x1bz\r", "z", "abc\b \b\b \b\b \bz\r\n"},  // Esc
      {"", "ab\x01z\r", "z", "ab\b \b\b \bz\r\n"},         // Ctrl-A
      {"130 45\r", "\x04\x04\r", "13", "13\r\n"},          // Ctrl-D
      {"130 45\r", "7\x04\x04\r", "730", "730\r\n"},       // from the same position
      {"130 45\r", "2\x06\r", "230 45", "230 45\r\n"},     // Ctrl-F
      {"12\r", "123\x04\x06\r", "123", "123\r\n"},         // nothing left to re-enter
      // Other control characters, Ctrl-Z, Tab, LF and keys without a character are ignored.
      {"",
       "1\x1a\t\n\x02\x00\x48"
       "2\r"s,
       "12", "12\r\n"},
      // UTF-8: the bytes stay, the echo is the page's glyph or "?".
      {"", "\xc3\xa9t\xe2\x82\xac\r", "\xc3\xa9t\xe2\x82\xac", "\x82t?\r\n"},
      {"", "\xe2\x89\xa5\b\r", "", "\xf2\b \b\r\n"},
      {"",
       "\xff\x80"
       "a\r",
       "\xff\x80"
       "a",
       "??a\r\n"},  // bytes of no character
      {"",
       "\xe2\x89"
       "a\r",
       "\xe2\x89"
       "a",
       "?a\r\n"},  // an interrupted character
  };
  for (const Case& c : cases) {
    const std::string& keys = c.keys;
    const Typed t = type(keys, c.earlier);
    EXPECT_EQ(t.line, c.line) << testing::PrintToString(keys);
    EXPECT_EQ(t.echo, c.echo) << testing::PrintToString(keys);
  }
}

TEST(LineInput, LimitOf126Characters) {
  const std::string full(126, '7');
  Typed t = type(full + "89\r");
  EXPECT_EQ(t.line, full);
  t = type(full + "8\b9\r");
  EXPECT_EQ(t.line, full.substr(0, 125) + "9");
  // A character of three bytes counts once.
  const std::string wide = std::string(125, 'a') + "\xe2\x89\xa5";
  t = type(wide +
           "\xe2\x89\xa5"
           "b\r");
  EXPECT_EQ(t.line, wide);
  // Ctrl-F stops at the limit too.
  t = type("xx\x06\r", full + "\r");
  EXPECT_EQ(t.line, "xx" + full.substr(2));
}

TEST(ConsoleInput, NumberLinesThroughTheScreen) {
  testconsole::start("\r\r  12.5 rest\rnext line\r");
  gotoxy(1, 1);
  EXPECT_EQ(readreal(), 12.5_r);
  EXPECT_EQ(testconsole::row(3), "  12.5 rest");
  readln();
  EXPECT_EQ(readlinestring(4), "next");
  EXPECT_EQ(readlinestring(40), " line");  // the rest of the same line
  readln();
  EXPECT_THROW(readln(), testconsole::KeysExhausted);  // a new line is needed
  EXPECT_EQ(testconsole::screen().row, 5);
}

TEST(ConsoleInput, KeyPressedLeavesTheKey) {
  testconsole::start("\x1b[Ax");
  EXPECT_TRUE(keypressed());
  EXPECT_TRUE(keypressed());
  EXPECT_EQ(readkey(), 0);
  EXPECT_TRUE(keypressed());
  EXPECT_EQ(readkey(), 72);
  EXPECT_EQ(readkey(), 'x');
  EXPECT_THROW(keypressed(), testconsole::KeysExhausted);
}

}  // namespace
}  // namespace tx
