#include "conversion/driver.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <utility>

#include "console/console.hpp"
#include "console/ioerror.hpp"
#include "console/lineinput.hpp"
#include "console/screen.hpp"
#include "console/textfile.hpp"
#include "conversion/outputname.hpp"
#include "conversion/segmentio.hpp"
#include "dialogs/prompt.hpp"
#include "dialogs/solverstop.hpp"
#include "shell/flags.hpp"

namespace tx {

namespace {

// Room for every name the line input can give back: its characters of up to 4 bytes each.
constexpr int NameCapacity = 4 * LineInput::MaxCharacters;

// Screen places.
constexpr int TextColumn = 5;
constexpr int TitleRow = 5;
constexpr int ProgressRow = 7;
constexpr int SegmentColumn = 31;
constexpr int SegmentField = 3;
constexpr int PointColumn = 50;
constexpr int PointField = 4;

void show(std::string_view s) {
  writestr(s);
  iocheck();
}

// A file name (UTF-8) as the screen shows it: each character as its code-page-437 glyph, "?"
// where the page has none or the bytes are no UTF-8 character.
std::string screenname(std::string_view name) {
  std::string shown;
  std::size_t k = 0;
  while (k < name.size()) {
    const auto lead = static_cast<unsigned char>(name[k]);
    if (lead < 0x80) {
      shown += static_cast<char>(lead);
      ++k;
      continue;
    }
    const int more = utf8continuations(lead);
    const std::size_t length = more < 0 ? 0 : static_cast<std::size_t>(more) + 1;
    bool valid = length != 0 && k + length <= name.size();
    for (std::size_t m = 1; valid && m < length; ++m) {
      valid = (static_cast<unsigned char>(name[k + m]) & 0xC0u) == 0x80u;
    }
    if (!valid) {
      shown += '?';
      ++k;
      continue;
    }
    shown += static_cast<char>(cp437fromutf8(name.substr(k, length)));
    k += length;
  }
  return shown;
}

void at(int column, int row) {
  gotoxy(column, row);
  iocheck();
}

// Two line ends, the box, one more line end, then the question or request behind it.
void ioerrorbox(std::string_view after) {
  writeioerrorbox();
  show(after);
}

// Whether the file `id` is the file open as the input `input` (standard input for the empty
// name): the same device and inode, whatever the names.
bool isinputfile(const std::string& input, const FileId& id) {
  if (!input.empty()) return fileid(input) == id;
  struct stat in {};
  return fstat(STDIN_FILENO, &in) == 0 && FileId{in.st_dev, in.st_ino} == id;
}

void showprogresslabel(const std::string& shownname) {
  clrscr();
  iocheck();
  at(TextColumn, TitleRow);
  show("Saving converted data from ");
  show(shownname);
  show(AsciiOutput ? " to ASCII Data File" : " to ATLAS Data File");
  at(TextColumn, ProgressRow);
  show("Converting Line-Segment:             Point: ");
}

void convertsegment(PointBuffers& buf, int n, long segment) {
  for (int i = 1; i <= n; ++i) {
    at(SegmentColumn, ProgressRow);
    writeint(segment, SegmentField);
    iocheck();
    at(PointColumn, ProgressRow);
    writeint(i, PointField);
    iocheck();
    solvepoint(fromreal48(buf.xbuf[i]), fromreal48(buf.ybuf[i]), buf.latbuf[i], buf.lonbuf[i]);
  }
}

enum class Attempt { Converted, NotConverted, Retry };

// One attempt at the file, from taking the buffers to returning them.
Attempt convertonce(bool batch, std::string& name, std::string& shown, RunFiles& run) {
  PointBuffers buf;

  if (!batch) {
    clrscr();
    gotoxy(TextColumn, TitleRow);
    writestr("Enter complete Filename with X/Y-Data: ");
    name = readlinestring(NameCapacity);
    shown = name;
    readln();
  }

  TextFile in;
  // The terminal as standard input would take the console's own keys as data.
  const bool terminalinput = name.empty() && isatty(STDIN_FILENO) == 1;
  if (!terminalinput) in.openread(name);
  if (takeioerror() != 0 || terminalinput) {
    ioerrorbox("    Try again ? [y/n]");
    return readyesno() ? Attempt::Retry : Attempt::NotConverted;
  }

  clrscr();
  iocheck();
  at(TextColumn, TitleRow);
  const std::string outname = outputname(name);
  show(" Saving transformed data to ");
  show(screenname(outputname(shown)));

  TextFile out;
  const std::optional<FileId> existing = fileid(outname);
  const bool refused =
      run.inputnames.contains(outname) ||
      (existing && (isinputfile(name, *existing) || run.inputs.contains(*existing) ||
                    run.written.contains(*existing)));
  if (!refused) out.create(outname);
  if (takeioerror() != 0 || refused) {
    ioerrorbox("    Press any key to return to the main menu...");
    waitforkey();
    in.close();
    iocheck();
    return Attempt::NotConverted;
  }

  if (const std::optional<FileId> id = out.id()) run.written.insert(*id);

  if (!AsciiOutput) writeatlasheader(out);
  const std::string shownname = screenname(shown);
  long segment = 1;
  bool continued = false;
  // Where the line being read began in the output: a line longer than a segment is written in
  // pieces as it is read, and when the file ends inside it, it is dropped whole, as a shorter one
  // is, so those pieces are taken back.
  std::uint64_t linestart = out.writtensize();
  for (;;) {
    const SegmentRead seg = readsegment(in, buf, continued);
    if (seg.end == SegmentEnd::Abandoned) break;
    showprogresslabel(shownname);
    convertsegment(buf, seg.count, segment);
    if (AsciiOutput) {
      writeasciisegment(out, buf, seg.count);
    } else {
      writeatlassegment(out, buf, seg.count);
    }
    out.flush();
    iocheck();
    ++segment;
    continued = seg.end == SegmentEnd::Full;
    if (!continued) linestart = out.writtensize();
    const bool ended = in.eof();
    iocheck();
    if (ended) break;
  }
  if (continued) {  // the file ended inside a line of more than one segment
    out.cutback(linestart);
    iocheck();
  }
  in.close();
  iocheck();
  if (!AsciiOutput) writeatlastrailer(out);
  out.flush();
  iocheck();
  out.close();
  iocheck();
  return Attempt::Converted;
}

}  // namespace

std::optional<FileId> fileid(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

void RunFiles::addinput(const std::string& name) {
  inputnames.insert(name);
  if (const std::optional<FileId> id = fileid(name)) inputs.insert(*id);
}

bool convertxyfile(bool batch, std::string name) {
  // One call writes one output at most: nothing of it is needed afterwards.
  RunFiles run;
  std::string shown = name;
  return convertxyfile(batch, std::move(name), std::move(shown), run);
}

bool convertxyfile(bool batch, std::string name, std::string shown, RunFiles& run) {
  // Every retry starts afresh, with new buffers; the loop keeps the stack flat however often.
  for (;;) {
    const Attempt attempt = convertonce(batch, name, shown, run);
    if (attempt != Attempt::Retry) return attempt == Attempt::Converted;
  }
}

}  // namespace tx
