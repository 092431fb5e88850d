// The screen model, the terminal drawing, the banner and menu and the forward dialog, driven
// in-process with scripted keys through the code the programs run.
#include "console/screen.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/failure.hpp"
#include "console/ioerror.hpp"
#include "console/terminal.hpp"
#include "dialogs/forward.hpp"
#include "dialogs/prompt.hpp"
#include "numeric/numtext.hpp"
#include "shell/menu.hpp"
#include "tests/support/screens.hpp"

namespace tx {
namespace {

std::vector<std::string> rows(const Screen& s) {
  std::vector<std::string> out;
  for (int r = 1; r <= ScreenRows; ++r) out.push_back(s.rowtext(r));
  return out;
}

// Runs `activity` until the scripted keys run out.
template <class F>
void untilkeysrunout(F activity) {
  EXPECT_THROW(activity(), testconsole::KeysExhausted);
}

TEST(ScreenModel, ControlCharactersScrollAndWrap) {
  Screen s;
  s.write("abc\rX");
  EXPECT_EQ(s.rowtext(1), "Xbc");
  s.write("\b\b\b\bY\a");  // backspace stops at column 1; the bell changes no cell
  EXPECT_EQ(s.rowtext(1), "Ybc");
  EXPECT_EQ(s.column, 2);
  s.write("\n");  // LF keeps the column
  EXPECT_EQ(s.row, 2);
  EXPECT_EQ(s.column, 2);

  s.moveto(80, 2);
  s.write("ZW");  // wrap after column 80
  EXPECT_EQ(s.rowbytes(2).back(), 'Z');
  EXPECT_EQ(s.rowtext(3), "W");
  EXPECT_EQ(s.column, 2);

  for (const auto& [c, r] : {std::pair{0, 1}, {81, 1}, {1, 0}, {1, 26}, {-5, 30}}) {
    s.moveto(c, r);  // outside: ignored
    EXPECT_EQ(s.column, 2);
    EXPECT_EQ(s.row, 3);
  }

  s.moveto(1, 25);
  s.write("last\nnext");  // LF at the bottom scrolls
  EXPECT_EQ(s.rowtext(24), "last");
  EXPECT_EQ(s.rowtext(25), "    next");
  EXPECT_EQ(s.rowbytes(1).back(), 'Z');  // the old row 1 has scrolled away
  EXPECT_EQ(s.rowtext(2), "W");

  s.moveto(80, 25);
  s.write("!");  // writing the last cell scrolls too
  EXPECT_EQ(s.rowbytes(24).back(), '!');
  EXPECT_EQ(s.row, 25);
  EXPECT_EQ(s.column, 1);
}

TEST(ScreenModel, Cp437Glyphs) {
  EXPECT_EQ(cp437glyph(0xF2), "\u2265");
  EXPECT_EQ(cp437glyph(0xF8), "\u00B0");
  EXPECT_EQ(cp437glyph('A'), "A");
  EXPECT_EQ(cp437glyph(0x00), " ");
  EXPECT_EQ(cp437fromunicode(U'\u2265'), 0xF2);
  EXPECT_EQ(cp437fromunicode(U'\u00E9'), 0x82);
  EXPECT_EQ(cp437fromunicode(U'\u20AC'), -1);    // the euro sign is not on the page
  EXPECT_EQ(cp437fromunicode(U'\u2022'), -1);    // the glyph of the bell code: never a control
  EXPECT_EQ(cp437fromunicode(U'\u25D9'), -1);    // nor that of the line feed
  EXPECT_EQ(cp437fromunicode(U'\u00A7'), 0x15);  // the page's glyphs of the other control codes
  EXPECT_EQ(cp437fromunicode(U'\u00B6'), 0x14);
  EXPECT_EQ(cp437fromunicode(U'\u263A'), 0x01);
  EXPECT_EQ(cp437fromunicode(U'\u2302'), 0x7F);
  for (int c = 0x80; c < 0xFF; ++c) {
    const std::string g(cp437glyph(static_cast<unsigned char>(c)));
    EXPECT_GE(g.size(), 2u) << c;
  }
}

// The console keeps the integer fields it writes as numbers until the cells are looked at or
// written over (a counter shown for every point): any mix of fields, other output, moves, scrolls,
// saved and restored screens gives the cells and the cursor of the same writes made at once.
TEST(ConsoleFields, AsTheWritesMadeAtOnce) {
  std::mt19937 random(20261222);
  const auto pick = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  for (int round = 0; round < 200; ++round) {
    testconsole::start();
    clrscr();
    Screen expected;
    std::optional<Screen> saved, savedexpected;
    for (int op = 0; op < 60; ++op) {
      switch (pick(0, 15)) {
        case 0:
        case 1:
        case 2: {  // a place, now and then outside the screen, often where fields were
          const int c = pick(0, 4) == 0 ? pick(-1, 82) : pick(0, 1) == 0 ? 31 : pick(70, 80);
          const int r = pick(0, 6) == 0 ? pick(0, 26) : pick(0, 1) == 0 ? 7 : pick(24, 25);
          gotoxy(c, r);
          expected.moveto(c, r);
          break;
        }
        case 3: {  // text over the fields, with line ends and scrolling
          const std::string text = std::string(static_cast<std::size_t>(pick(0, 3)), 'x') +
                                   (pick(0, 2) == 0 ? "\r\n" : "") + (pick(0, 3) == 0 ? "\b" : "");
          writestr(text);
          expected.write(text);
          break;
        }
        case 4:
          writeln();
          expected.write("\r\n");
          break;
        case 5:
          if (pick(0, 3) == 0) {
            clrscr();
            expected.clear();
          } else if (pick(0, 1) == 0) {
            saved = savescreen();
            savedexpected = expected;
          } else if (saved) {
            restorescreen(*saved);
            expected = *savedexpected;
          }
          break;
        default: {  // a field: the counters' widths and others, shorter and longer texts
          const long magnitude = std::vector<long>{9, 99, 9999, 99999, 999999999999L}[pick(0, 4)];
          const long i = std::uniform_int_distribution<long>(-magnitude, magnitude)(random);
          const int w = pick(0, 6);
          writeint(i, w);
          expected.write(inttext(i, w));
        }
      }
      if (pick(0, 19) == 0 || op == 59) {
        const Screen& shown = testconsole::screen();
        ASSERT_EQ(rows(shown), rows(expected)) << "round " << round << ", write " << op;
        ASSERT_EQ(shown.column, expected.column) << "round " << round << ", write " << op;
        ASSERT_EQ(shown.row, expected.row) << "round " << round << ", write " << op;
      }
    }
  }
}

// A small VT interpreter: just what the renderer sends (cursor position, erase display, the
// private modes, UTF-8 glyphs), to check that the frames reproduce the model.
struct VirtualTerminal {
  std::vector<std::string> cells = std::vector<std::string>(25 * 80, " ");
  int row = 1, column = 1;
  int width = 80, height = 25;  // a smaller terminal stops the cursor at its edges
  void feed(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      if (bytes[i] == '\x1b') {
        ASSERT_EQ(bytes[i + 1], '[');
        std::size_t j = i + 2;
        while (bytes[j] < 0x40 || bytes[j] > 0x7E) ++j;
        const std::string params = bytes.substr(i + 2, j - i - 2);
        if (bytes[j] == 'H') {
          row = std::min(height, params.empty() ? 1 : std::stoi(params));
          column =
              std::min(width, params.empty() ? 1 : std::stoi(params.substr(params.find(';') + 1)));
        } else if (bytes[j] == 'J') {
          EXPECT_EQ(params, "2");
          cells.assign(25 * 80, " ");
        } else {
          EXPECT_TRUE(params == "?25" || params == "?7") << params;
        }
        i = j + 1;
        continue;
      }
      std::size_t n = 1;
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b >= 0xF0)
        n = 4;
      else if (b >= 0xE0)
        n = 3;
      else if (b >= 0xC0)
        n = 2;
      ASSERT_GE(b, 0x20);
      ASSERT_LE(column, width);
      cells[(row - 1) * 80 + (column - 1)] = bytes.substr(i, n);
      if (column < width) ++column;  // auto-wrap is off while drawing
      i += n;
    }
  }
};

TEST(Renderer, FramesReproduceTheModelAndSendOnlyChanges) {
  Screen model;
  Renderer renderer;
  VirtualTerminal vt;
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    for (int k = static_cast<int>(random() % 40); k > 0; --k) {
      model.moveto(static_cast<int>(random() % 80) + 1, static_cast<int>(random() % 25) + 1);
      model.put(static_cast<unsigned char>(0x20 + random() % 0xDF));
    }
    if (round % 50 == 10) renderer.invalidate();  // as after a resize
    std::string frame;
    renderer.draw(model, frame);
    vt.feed(frame);
    for (int r = 1; r <= 25; ++r) {
      for (int c = 1; c <= 80; ++c) {
        ASSERT_EQ(vt.cells[(r - 1) * 80 + c - 1], cp437glyph(model.cells[r - 1][c - 1]))
            << "round " << round << " at " << c << "," << r;
      }
    }
    EXPECT_EQ(vt.row, model.row);
    EXPECT_EQ(vt.column, model.column);
    std::string again;
    renderer.draw(model, again);
    EXPECT_EQ(again, "") << "nothing changed, nothing sent";
  }
  // One changed cell costs one cursor move and one glyph inside the frame's brackets.
  model.moveto(10, 12);
  model.put('#');
  std::string frame;
  renderer.draw(model, frame);
  EXPECT_EQ(frame, "\x1b[?25l\x1b[?7l\x1b[12;10H#\x1b[?7h\x1b[?25h");
}

TEST(Renderer, SmallerTerminalShowsTheTopLeftPart) {
  Screen model;
  for (int r = 1; r <= 25; ++r) {
    model.moveto(1, r);
    for (int c = 1; c <= 80; ++c) model.put(static_cast<unsigned char>('A' + (r + c) % 26));
  }
  model.moveto(70, 23);
  Renderer renderer;
  renderer.setsize(60, 20);
  VirtualTerminal vt;
  vt.width = 60;
  vt.height = 20;
  std::string frame;
  renderer.draw(model, frame);
  vt.feed(frame);
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      const std::string expected =
          r <= 20 && c <= 60 ? std::string(cp437glyph(model.cells[r - 1][c - 1])) : " ";
      ASSERT_EQ(vt.cells[(r - 1) * 80 + c - 1], expected) << c << "," << r;
    }
  }
  EXPECT_EQ(vt.column, 60);
  EXPECT_EQ(vt.row, 20);
  // Back to the full size: the next frame after the resize draws the rest.
  renderer.setsize(80, 25);
  renderer.invalidate();
  vt = VirtualTerminal{};
  frame.clear();
  renderer.draw(model, frame);
  vt.feed(frame);
  EXPECT_EQ(vt.cells[24 * 80 + 79], cp437glyph(model.cells[24][79]));
  EXPECT_EQ(vt.column, 70);
  EXPECT_EQ(vt.row, 23);
}

std::vector<std::string> expectedmenu() { return support::menuscreen("\xF2"); }

TEST(Menu, BannerAndMenuIgnoringOtherKeys) {
  // Letters, Enter, Escape, cursor and function keys, Ctrl codes, and digits of no choice.
  testconsole::start("aZ\r\x1b[A\x1bOP\x1b[15~\x01\x7f 069");
  untilkeysrunout(menuloop);
  EXPECT_EQ(rows(testconsole::screen()), expectedmenu());
  EXPECT_EQ(testconsole::screen().column, 15);
  EXPECT_EQ(testconsole::screen().row, 23);
  EXPECT_EQ(testconsole::screen().rowbytes(10).find('\xF2') != std::string::npos, CoprocessorBuild);
}

TEST(Menu, QuitLeavesAClearedScreen) {
  testconsole::start("x5");
  menuloop();
  EXPECT_EQ(rows(testconsole::screen()), std::vector<std::string>(25));
  EXPECT_EQ(testconsole::screen().column, 1);
  EXPECT_EQ(testconsole::screen().row, 1);
}

TEST(Menu, CoprocessorMessageBelowWhatIsShown) {
  testconsole::start();
  writestr("C:\\> terrax87");
  writeln();
  writecoprocessormessage();
  const std::vector<std::string> r = rows(testconsole::screen());
  EXPECT_EQ(r[0], "C:\\> terrax87");
  EXPECT_EQ(r[1], "");
  EXPECT_EQ(r[2], "");
  EXPECT_EQ(r[3], " ERROR: This Version requires at least a 80287 numeric coprocessor");
  EXPECT_EQ(r[4], "        Try TERRAXON.EXE...");
  EXPECT_EQ(testconsole::screen().row, 6);
}

TEST(MenuDeath, PendingErrorEndsTheProgramAtTheFirstBannerLine) {
  EXPECT_EXIT(
      {
        ::dup2(STDERR_FILENO, STDOUT_FILENO);  // the report goes to standard output
        testconsole::start("5");
        PendingIoError = err::InvalidNumber;
        menuloop();
      },
      testing::ExitedWithCode(106), "^Runtime error 106 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n$");
}

// Without a controlling terminal the output before the first clear screen goes to standard
// error line by line (also beyond 25 lines), then every whole screen at each wait and at the end.
TEST(NoTerminalDeath, PlainTextOnStandardError) {
  std::string expected = "^";
  for (int i = 1; i <= 30; ++i) expected += "line " + std::to_string(i) + "\n";
  expected += "unfinished\nscreen\n\nthird \xE2\x89\xA5\n-- at the end --\n$";
  EXPECT_EXIT(
      {
        ::setsid();  // no controlling terminal from here on
        startconsole();
        for (int i = 1; i <= 30; ++i) {
          writestr("line ");
          writeint(i, 1);
          writeln();
        }
        writestr("unfinished");
        clrscr();
        writestr("screen");
        gotoxy(1, 3);
        writestr("third \xF2");
        if (keypressed()) {  // a wait returns at once
          clrscr();
          writestr("-- at the end --");
          endprogram(0);
        }
      },
      testing::ExitedWithCode(0), expected);
}

TEST(NoTerminalDeath, WaitBeforeTheFirstClearScreenRepeatsNothing) {
  EXPECT_EXIT(
      {
        ::setsid();
        startconsole();
        writestr("message");
        writeln();
        writestr("press a key");
        if (keypressed()) {
          writeln();
          writestr("after");
          writeln();
          endprogram(0);
        }
      },
      testing::ExitedWithCode(0), "^message\npress a key\nafter\n$");
}

TEST(MenuDeath, CtrlCEndsWithExitCode255) {
  EXPECT_EXIT(
      {
        testconsole::start("x\x03");
        menuloop();
      },
      testing::ExitedWithCode(255), "");
}

// The screen of the dialog after one pass, with everything but rows 5, 6, 9, 10 and 13 blank.
struct DialogCase {
  const char* keys;
  const char* x;  // the 7-character fields
  const char* y;
};

TEST(ForwardDialog, ResultRows) {
  const bool c87 = CoprocessorBuild;
  const DialogCase cases[] = {
      {"130\r45\r", " 149.40", " 111.66"},
      // On the central meridian the coprocessor build's x is a tiny negative number.
      {"40\r0\r", c87 ? "  -0.00" : "   0.00", "   0.00"},
      {"220\r0\r", " 351.58", "   0.00"},
      {"-140\r0\r", "-351.58", "   0.00"},
      {"40\r90\r", c87 ? "  -0.00" : "   0.00", " 208.36"},
      // A result longer than the field pushes the text behind it to the right.
      {"10000\r0\r", "19454.18", "   0.00"},
      {"-1500\r0\r", "-3007.98", "   0.00"},
  };
  for (const DialogCase& c : cases) {
    testconsole::start(c.keys);
    untilkeysrunout(forwarddialog);
    std::vector<std::string> want(25);
    const std::string keys = c.keys;
    const auto cr = keys.find('\r');
    want[4] = "    Enter longitude: " + keys.substr(0, cr);
    want[5] = "    Enter latitude : " + keys.substr(cr + 1, keys.size() - cr - 2);
    want[8] = std::string("    x = ") + c.x + " mm relative to central meridian";
    want[9] = std::string("    y = ") + c.y + " mm relative to Equator";
    want[12] = "    ....again [y/n]";
    EXPECT_EQ(rows(testconsole::screen()), want) << c.keys;
    EXPECT_EQ(testconsole::screen().column, 20);
    EXPECT_EQ(testconsole::screen().row, 13);
  }
}

TEST(ForwardDialog, TwoNumbersOnALineAndEmptyLines) {
  // The second number of the longitude line is discarded; empty lines are skipped, each moving
  // the cursor one row down.
  testconsole::start("130 45\r\r\r45\r");
  untilkeysrunout(forwarddialog);
  const std::vector<std::string> r = rows(testconsole::screen());
  EXPECT_EQ(r[4], "    Enter longitude: 130 45");
  EXPECT_EQ(r[5], "    Enter latitude :");
  EXPECT_EQ(r[7], "45");
  EXPECT_EQ(r[8], "    x =  149.40 mm relative to central meridian");
  EXPECT_EQ(r[9], "    y =  111.66 mm relative to Equator");
}

TEST(ForwardDialog, OnlyLowerCaseAnswersAndBackToTheMenu) {
  testconsole::start("1130\r45\rYNx\x1b[B");
  untilkeysrunout(menuloop);
  EXPECT_EQ(testconsole::row(13), "    ....again [y/n]");  // still asking

  testconsole::start("1130\r45\ry");
  untilkeysrunout(menuloop);
  std::vector<std::string> fresh(25);
  fresh[4] = "    Enter longitude:";
  EXPECT_EQ(rows(testconsole::screen()), fresh) << "\"y\" starts again on a cleared screen";

  testconsole::start("1130\r45\rn");
  untilkeysrunout(menuloop);
  EXPECT_EQ(rows(testconsole::screen()), expectedmenu()) << "\"n\" returns to a fresh menu";
}

TEST(ForwardDialog, LineWithoutANumberIsAskedAgainInPlace) {
  // A test resumes nothing: each run starts from the menu with all its keys.
  testconsole::start("112,5 and more\r");
  untilkeysrunout(menuloop);
  std::vector<std::string> asking(25);
  asking[4] = "    Enter longitude:";
  EXPECT_EQ(rows(testconsole::screen()), asking);
  EXPECT_EQ(testconsole::screen().column, 22);
  EXPECT_EQ(testconsole::screen().row, 5);
  EXPECT_EQ(PendingIoError, 0);

  testconsole::start("112,5 and more\r130\rE5\r\r45\r");
  untilkeysrunout(menuloop);
  const std::vector<std::string> r = rows(testconsole::screen());
  EXPECT_EQ(r[4], "    Enter longitude: 130");
  EXPECT_EQ(r[5], "    Enter latitude :");
  EXPECT_EQ(r[6], "45");  // the empty line after the re-ask moved the cursor down
  EXPECT_EQ(r[8], "    x =  149.40 mm relative to central meridian");
  EXPECT_EQ(r[9], "    y =  111.66 mm relative to Equator");
  EXPECT_EQ(PendingIoError, 0);
}

TEST(ForwardDialog, ReaskKeepsTheRestOfTheScreen) {
  testconsole::start("abc\r7\r");
  writestr("kept above");
  gotoxy(1, 20);
  writestr("kept below");
  EXPECT_EQ(askreal(10, 8, "Value: "), 7);
  EXPECT_EQ(testconsole::row(1), "kept above");
  EXPECT_EQ(testconsole::row(8), "         Value: 7");
  EXPECT_EQ(testconsole::row(9), "");
  EXPECT_EQ(testconsole::row(20), "kept below");
}

}  // namespace
}  // namespace tx
