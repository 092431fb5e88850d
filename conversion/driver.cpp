#include "conversion/driver.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <source_location>
#include <system_error>
#include <utility>
#include <vector>

#include "console/console.hpp"
#include "console/ioerror.hpp"
#include "console/lineinput.hpp"
#include "console/screen.hpp"
#include "console/textfile.hpp"
#include "conversion/jobs.hpp"
#include "conversion/outputname.hpp"
#include "conversion/segmentio.hpp"
#include "dialogs/prompt.hpp"
#include "dialogs/solverstop.hpp"
#include "numeric/failure.hpp"
#include "shell/flags.hpp"
#include "terrax/pool.hpp"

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

void showcounters(long segment, int i) {
  at(SegmentColumn, ProgressRow);
  writeint(segment, SegmentField);
  iocheck();
  at(PointColumn, ProgressRow);
  writeint(i, PointField);
  iocheck();
}

// The place of the end-of-file test after each segment.
std::source_location endcheck() noexcept { return std::source_location::current(); }

void writesegment(TextFile& out, const PointBuffers& buf, int n) {
  if (AsciiOutput) {
    writeasciisegment(out, buf, n);
  } else {
    writeatlassegment(out, buf, n);
  }
}

// What is left of a file conversion after the segments: the line that the file ended inside
// taken back, the input closed, the ATLAS trailer.
struct Segments {
  TextFile& in;
  TextFile& out;
  const std::string& shownname;
  long segment = 1;
  bool continued = false;
  // Where the line being read began in the output: a line longer than a segment is written in
  // pieces as it is read, and when the file ends inside it, it is dropped whole, as a shorter one
  // is, so those pieces are taken back.
  std::uint64_t linestart = 0;

  // After the segment that `end` ended has been written.
  void flushed(SegmentEnd end) {
    out.flush();
    iocheck();
    ++segment;
    continued = end == SegmentEnd::Full;
    if (!continued) linestart = out.writtensize();
  }
};

// Solves the points from..to of the buffers (xy2cpoints); returns the first of them not solved,
// to + 1 when all are. Every solve of the conversion goes through here.
int solvepoints(PointBuffers& buf, int from, int to) {
  const std::size_t solved = xy2cpoints(buf.xbuf.slots(from, to), buf.ybuf.slots(from, to),
                                        buf.latbuf.slots(from, to), buf.lonbuf.slots(from, to));
  return from + static_cast<int>(solved);
}

// The points 1 to n of the buffers on the program's thread. The counters follow the points as
// they are solved; a point that the run's solve leaves unsolved is solved once more alone, so that
// its stop (the solver's message, the pause, the run-time failure report) comes at that point
// with its counters on the screen.
void convertpoints(PointBuffers& buf, int n, long segment) {
  for (int i = 1; i <= n;) {
    const int unsolved = solvepoints(buf, i, n);
    for (; i < unsolved; ++i) showcounters(segment, i);
    if (i <= n) {
      showcounters(segment, i);
      solvepoint(fromreal48(buf.xbuf[i]), fromreal48(buf.ybuf[i]), buf.latbuf[i], buf.lonbuf[i]);
      ++i;
    }
  }
}

// The segments on the program's thread alone.
void convertsequential(Segments& run, PointBuffers& buf) {
  for (;;) {
    const SegmentRead seg = readsegment(run.in, buf, run.continued);
    if (seg.end == SegmentEnd::Abandoned) break;
    showprogresslabel(run.shownname);
    convertpoints(buf, seg.count, run.segment);
    writesegment(run.out, buf, seg.count);
    run.flushed(seg.end);
    const bool ended = run.in.eof();
    iocheck(endcheck());
    if (ended) break;
  }
}

// The lines of points from to to of a segment of n points.
void formatrun(FormattedText& text, const PointBuffers& buf, int from, int to, int n) {
  for (int i = from; i <= to; ++i) {
    if (AsciiOutput) {
      writeasciipoint(text, buf, i);
    } else {
      writeatlaspoint(text, buf, i, n);
    }
  }
}

// A segment of a conversion on the pool: read ahead of its turn, its numbers converted, its
// points solved and their lines formatted by the threads while the program's thread writes the
// segments before it and reads those after it.
struct Ahead {
  // A cache line or more of its own: the threads formatting runs side by side do not share the
  // lines of their texts' sizes.
  struct alignas(64) Run {
    bool read = false;    // every token of the run converted
    bool solved = false;  // and every point solved, its lines formatted
    FormattedText text;
  };

  PointBuffers* buf = nullptr;
  SegmentTokens tokens;
  SegmentRead read{0, SegmentEnd::Abandoned};
  std::optional<ReadFailure> failure;  // met in reading it (or in the test before it)
  std::size_t grain = 1;
  std::vector<Run> runs;
  terrax::Pool::Ranges job;

  void start(terrax::Pool& pool) {
    const int n = read.count;
    // About one run per thread: the segments read ahead keep the threads busy while one segment's
    // last runs are solved, and every run costs beside its solves (taking it, the lanes' odd point,
    // the cache lines its ends share with the runs beside it): runs of a tenth of this length made
    // the threads' time a tenth longer.
    grain = static_cast<std::size_t>(std::clamp(n / static_cast<int>(pool.threads()), 32, 256));
    const auto points = static_cast<std::size_t>(n);
    runs.resize((points + grain - 1) / grain);
    for (Run& run : runs) {
      run.read = run.solved = false;
      run.text.clear();
    }
    job = pool.start_ranges(points, grain, [this, n](std::size_t first, std::size_t last) {
      Run& run = runs[first / grain];
      // Points first + 1 to last of the buffers, which count from 1.
      const int from = static_cast<int>(first) + 1;
      const int to = static_cast<int>(last);
      if (!converttokens(tokens, *buf, from, to)) return;
      run.read = true;
      if (solvepoints(*buf, from, to) <= to) return;
      formatrun(run.text, *buf, from, to, n);
      run.solved = true;
    });
  }

  // Its turn, first the reading: a failure in it ends the program here, at the read where a
  // sequential run meets it. Then its label, as a sequential run shows it once the segment is
  // read. False for a segment that the file ended inside, which shows no label.
  //
  // While the threads are still at the segment, the label is shown before they are waited for,
  // so that the terminal shows the segment being converted; the screen is put back as it was if
  // a token then turns out to be no number, or the file ended inside the segment.
  //
  // The program's thread takes part in the segment's runs not yet begun, and then, while others
  // still solve the segment's last runs, in the runs of the segments after it (`helplater`, a
  // run at a time), rather than wait with nothing to do.
  template <class HelpLater>
  bool taketurn(const std::string& shownname, HelpLater&& helplater) {
    std::optional<Screen> before;
    if (!job.finished()) {
      before = savescreen();
      showprogresslabel(shownname);
      drawscreen();
    }
    while (!job.finished() && (job.help() || helplater())) {
    }
    job.wait();
    const bool unread = std::any_of(runs.begin(), runs.end(), [](const Run& r) { return !r.read; });
    if (failure || unread || read.end == SegmentEnd::Abandoned) {
      if (before) restorescreen(*before);
      before.reset();
      replayreads(tokens, *buf);
      if (failure) failure->raise();
    }
    if (read.end == SegmentEnd::Abandoned) return false;
    if (!before) showprogresslabel(shownname);
    return true;
  }

  // Then the counters and every stop as in a sequential run, and the segment written.
  void convert(Segments& run) {
    const int n = read.count;
    for (std::size_t r = 0; r < runs.size(); ++r) {
      if (runs[r].solved) continue;
      // The first point of the run that gives no point ends the program here, with its
      // counters on the screen, as in a sequential run: the solve is the same computation on
      // every thread, bit for bit.
      const int from = static_cast<int>(r * grain) + 1;
      const int to = std::min(n, static_cast<int>((r + 1) * grain));
      for (int i = from; i <= to; ++i) {
        showcounters(run.segment, i);
        solvepoint(fromreal48(buf->xbuf[i]), fromreal48(buf->ybuf[i]), buf->latbuf[i],
                   buf->lonbuf[i]);
      }
      runs[r].text.clear();
      formatrun(runs[r].text, *buf, from, to, n);
    }
    // The counters that the last point of a sequential run leaves on the screen.
    if (n > 0) showcounters(run.segment, n);
    CheckedTextFile output(run.out);
    if (!AsciiOutput) writeatlashead(output, n);
    for (const Run& r : runs) output.write(r.text);
    if (AsciiOutput) writeasciiterminator(output);
  }

  // Reads the next segment; `before` is the segment read last, whose line goes on in this one
  // when `continued`.
  void readnext(TextFile& in, Ahead& before, bool continued) {
    failure.reset();
    read = {0, SegmentEnd::Abandoned};
    // The last two slots of the segment before, which readsegment moves to slots 1 and 2.
    struct Carried {
      bool pending;
      std::string token;
      Real48 value;
    } carried[2][2];
    if (continued) {
      for (int k = 0; k < 2; ++k) {
        const int i = MaxPoints - 1 + k;
        const SegmentTokens::Entry& ex = before.tokens.x(i);
        const SegmentTokens::Entry& ey = before.tokens.y(i);
        // A pending slot's number may still be on its way into the buffers: only its token is
        // taken, and converted again.
        carried[k][0] = {ex.pending, std::string(before.tokens.text(ex)),
                         ex.pending ? Real48{} : before.buf->xbuf[i]};
        carried[k][1] = {ey.pending, std::string(before.tokens.text(ey)),
                         ey.pending ? Real48{} : before.buf->ybuf[i]};
      }
    }
    tokens.start(continued ? 3 : 1);
    if (continued) {
      for (int k = 0; k < 2; ++k) {
        tokens.carried(tokens.x(1 + k), carried[k][0].pending, carried[k][0].token);
        tokens.carried(tokens.y(1 + k), carried[k][1].pending, carried[k][1].token);
        buf->xbuf[MaxPoints - 1 + k] = carried[k][0].value;
        buf->ybuf[MaxPoints - 1 + k] = carried[k][1].value;
      }
    }
    TokenInput input(in, tokens);
    try {
      read = readsegment(input, *buf, continued);
    } catch (const ReadFailure& f) {
      failure = f;
    }
  }
};

// The segments on the pool: up to Depth of them read ahead and being solved, each written at its
// turn. A failure in reading one ahead (a bad number, a failing read, in the coprocessor build a
// number beyond its slot's range) is kept with it and ends the program at its turn, after the
// segments before it are written and flushed, where a sequential run meets it. The reading is the
// program's own, so a break during it ends the program as in a sequential run while the screen
// shows a segment that is not yet written.
//
// Only a regular file is read ahead: the segments of a pipe or a device are written and flushed
// as soon as they are converted, as in a sequential run, however long the next one takes to come.
void convertahead(Segments& run, PointBuffers& first, terrax::Pool& pool) {
  const std::size_t Depth = run.in.regular() ? 8 : 1;
  std::vector<std::unique_ptr<PointBuffers>> taken;
  std::vector<Ahead> ring(Depth);
  for (std::size_t k = 0; k < Depth; ++k) {
    if (k == 0) {
      ring[k].buf = &first;
    } else {
      taken.push_back(std::make_unique<PointBuffers>());
      ring[k].buf = taken.back().get();
    }
  }
  std::size_t oldest = 0;  // the next segment to be written
  std::size_t ahead = 0;   // segments read and not yet written
  bool reading = true;     // more segments may follow
  bool readfirst = true;   // no segment read yet: no end-of-file test before it
  bool readcontinued = false;
  std::size_t last = Depth - 1;  // the slot of the segment read last

  while (reading || ahead > 0) {
    while (reading && ahead < Depth) {
      const std::size_t slot = (oldest + ahead) % Depth;
      Ahead& next = ring[slot];
      if (!readfirst) {
        // The end-of-file test after the segment before, as a sequential run makes it after
        // that segment's flush.
        std::optional<ReadFailure> failed;
        bool ended = false;
        try {
          ended = TokenInput(run.in, next.tokens).eof(endcheck());
        } catch (const ReadFailure& f) {
          failed = f;
        }
        if (ended) {
          reading = false;
          break;
        }
        if (failed) {
          next.tokens.start(1);
          next.runs.clear();
          next.read = {0, SegmentEnd::Terminated};
          next.failure = failed;
          ++ahead;
          reading = false;
          break;
        }
      }
      next.readnext(run.in, ring[last], readcontinued);
      readfirst = false;
      last = slot;
      ++ahead;
      if (next.failure || next.read.end == SegmentEnd::Abandoned) {
        reading = false;
      } else {
        readcontinued = next.read.end == SegmentEnd::Full;
        next.start(pool);
      }
    }
    if (ahead == 0) break;
    Ahead& seg = ring[oldest];
    const auto helplater = [&] {
      for (std::size_t k = 1; k < ahead; ++k) {
        if (ring[(oldest + k) % Depth].job.help()) return true;
      }
      return false;
    };
    if (!seg.taketurn(run.shownname, helplater)) break;
    seg.convert(run);
    run.flushed(seg.read.end);
    oldest = (oldest + 1) % Depth;
    --ahead;
  }
}

// The pool of the conversion's threads, or none for one thread. A machine that cannot start the
// threads converts on the program's thread alone.
std::unique_ptr<terrax::Pool> conversionpool() {
  const unsigned jobs = conversionjobs();
  if (jobs <= 1) return nullptr;
  try {
    return std::make_unique<terrax::Pool>(jobs);
  } catch (const std::system_error&) {
    return nullptr;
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
  const std::unique_ptr<terrax::Pool> pool = conversionpool();
  Segments segments{in, out, shownname};
  segments.linestart = out.writtensize();
  if (pool) {
    convertahead(segments, buf, *pool);
  } else {
    convertsequential(segments, buf);
  }
  if (segments.continued) {  // the file ended inside a line of more than one segment
    out.cutback(segments.linestart);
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
