// A shell command in an 80 x 25 terminal: one tmux pane in a tmux server of its own, for whole
// runs of the built program as a user sees them. Keys go in with send-keys, the screen comes out
// with capture-pane.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/process.hpp"

namespace tx::support {

class TmuxPane {
 public:
  static constexpr std::size_t Rows = 25, Columns = 80;

  // Starts `command` (run by tmux with the shell's -c) in `dir`. The server's socket is the file
  // .tmux of `dir`, so each directory holds at most one pane.
  TmuxPane(const fs::path& dir, const std::string& command)
      : tmux_("env -u TMUX LC_ALL=C.UTF-8 tmux -u -f /dev/null -S " +
              quote((dir / ".tmux").string()) + " ") {
    tmux("new-session -d -x " + std::to_string(Columns) + " -y " + std::to_string(Rows) + " -c " +
         quote(dir.string()) + " " + quote(command));
  }
  ~TmuxPane() { runshell(tmux_ + "kill-server 2>&1"); }
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // Runs one tmux command on this server; its output. A failing command fails the test.
  std::string tmux(const std::string& command) const {
    const ChildEnd end = runshell(tmux_ + command + " 2>&1");
    if (end.exitcode != 0) ADD_FAILURE() << "tmux " << command << ":\n" << end.out;
    return end.out;
  }

  // Key names as send-keys takes them, separated by blanks: "12 Enter", "C-c".
  void keys(const std::string& names) const { tmux("send-keys " + names); }
  // `text` typed as it stands, every character one key.
  void type(const std::string& text) const { tmux("send-keys -l " + quote(text)); }

  // The screen's rows, 0 to 24, trailing blanks removed; nothing once the pane has ended.
  std::optional<std::vector<std::string>> capture() const {
    const ChildEnd end = runshell(tmux_ + "capture-pane -p 2>/dev/null");
    if (end.exitcode != 0) return std::nullopt;
    std::vector<std::string> rows;
    std::istringstream lines(end.out);
    for (std::string line; std::getline(lines, line);) {
      line.erase(line.find_last_not_of(' ') + 1);
      rows.push_back(line);
    }
    rows.resize(Rows);
    return rows;
  }
  std::vector<std::string> rows() const {
    return capture().value_or(std::vector<std::string>(Rows));
  }
  // The screen as text, every row ended by a line feed.
  std::string screen() const {
    std::string text;
    for (const std::string& row : rows()) text += row + "\n";
    return text;
  }

  // Waits until `text` stands on the screen. False, with a failure that shows the screen, after
  // the patience or once the pane has ended without it.
  bool waitfor(std::string_view text) const {
    return waitforrows(
        [&](const std::vector<std::string>& rows) {
          std::string all;
          for (const std::string& row : rows) all += row + "\n";
          return all.find(text) != std::string::npos;
        },
        "shown: " + std::string(text));
  }
  // Waits until row `row` (from 0) reads `text`.
  bool waitforrow(std::size_t row, std::string_view text) const {
    return waitforrows([&](const std::vector<std::string>& rows) { return rows[row] == text; },
                       "row " + std::to_string(row) + ": " + std::string(text));
  }
  // Waits until the screen shows exactly `expected`.
  bool waitforscreen(const std::vector<std::string>& expected) const {
    if (waitforrows([&](const std::vector<std::string>& rows) { return rows == expected; }, ""))
      return true;
    EXPECT_EQ(rows(), expected);
    return false;
  }

 private:
  // `what` empty: the caller reports the failure.
  template <typename Shows>
  bool waitforrows(Shows shows, const std::string& what) const {
    bool ended = false;
    const bool shown = waituntil([&] {
      const auto rows = capture();
      ended = !rows.has_value();
      return ended || shows(*rows);
    });
    if (shown && !ended) return true;
    if (!what.empty()) {
      ADD_FAILURE() << "not " << what << "\n"
                    << (ended ? std::string("(the pane has ended)") : screen());
    }
    return false;
  }

  std::string tmux_;  // the command line that reaches this server, up to the command
};

}  // namespace tx::support
