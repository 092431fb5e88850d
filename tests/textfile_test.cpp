/*
 * Checks TextFile against real files, and then the mapping from errno to error numbers. The
 * fixture gives each of its tests a scratch directory; text goes out through a buffered TextFile
 * and is compared with the bytes on disk, or bytes are put there first and read back.
 * PendingIoError is shared by all files: while it is nonzero their operations do nothing, and
 * takeioerror returns it and clears it. A test that expects an error therefore has to take it
 * before it uses a file again.
 */
#include "console/textfile.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

#include "console/ioerror.hpp"
#include "console/numberinput.hpp"
#include "numeric/numtext.hpp"
#include "tests/support/process.hpp"

namespace tx {
namespace {

long double valueof(Real r) { return extendedvalue(r); }

class TextFileTest : public testing::Test {
 protected:
  void SetUp() override {
    PendingIoError = 0;
    // The closing slash lets path() simply append a name, and makes dir_ itself usable as the name
    // of a directory.
    dir_ = scratch_.path().string() + "/";
  }
  // The error is global, so one left behind would silence the files of the next test in this
  // process.
  void TearDown() override { PendingIoError = 0; }
  std::string path(const std::string& name) const { return dir_ + name; }
  std::string put(const std::string& name, const std::string& bytes) const {
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before its name is returned.
    std::ofstream(path(name), std::ios::binary) << bytes;
    return path(name);
  }
  // Gives the bytes that have reached the file, without those still in a TextFile's buffer; -1 for
  // a failed stat keeps a missing file apart from an empty one.
  static long filesize(const std::string& file) {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
  }
  support::Scratch scratch_{"textfile"};
  std::string dir_;
};

TEST_F(TextFileTest, WritesLinesWithCrLf) {
  TextFile out;
  out.create(path("out.txt"));
  ASSERT_TRUE(out.isopen());
  out.write("FORMAT");
  out.writeln();
  // Width 4 pads 5 to "   5", while width 0 adds nothing to -12. The real 1.125 with two decimals
  // rounds up to 1.13, and "-1.50" in a field of 40 gets 35 blanks.
  out.writeint(5, 4);
  out.writeint(-12, 0);
  out.writereal(1.125_r, 8, 2);
  out.writechar('x');
  out.writereal(-1.5_r, 40, 2);
  out.writeln();
  out.close();
  EXPECT_FALSE(out.isopen());
  EXPECT_EQ(PendingIoError, 0);
  EXPECT_EQ(support::readfile(path("out.txt")),
            "FORMAT\r\n   5-12    1.13x" + std::string(35, ' ') + "-1.50\r\n");
}

TEST_F(TextFileTest, CreateEmptiesTheFileWithTheUmask) {
  const std::string file = put("old.txt", "old contents");
  // New files ask for mode 0666, and 0666 without the bits of 027 is 0640. The mask belongs to the
  // whole process, so it is put back before any check can leave the test.
  const mode_t previous = umask(027);
  TextFile out;
  out.create(file);
  out.close();
  out.create(path("new.txt"));
  out.close();
  umask(previous);
  EXPECT_EQ(filesize(file), 0);
  struct stat info {};
  ASSERT_EQ(::stat(path("new.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(TextFileTest, DataReachTheFileWhenTheBufferIsFullOnFlushAndOnClose) {
  const std::string file = path("out.txt");
  TextFile out;
  out.create(file);
  out.write("0123456789");
  EXPECT_EQ(filesize(file), 0);
  out.flush();
  EXPECT_EQ(filesize(file), 10);
  const std::string block(100000, 'a');
  // The block is larger than the buffer, so part of it has to go out now while the rest waits;
  // close then brings the total to 10 + 100000 + 4.
  out.write(block);
  const long written = filesize(file);
  EXPECT_GT(written, 10);
  EXPECT_LT(written, 100010);
  out.write("tail");
  out.close();
  EXPECT_EQ(filesize(file), 100014);
}

// Reads "1 9", "2 9" and "3" with each kind of line end: a number, then the rest of the line.
TEST_F(TextFileTest, EveryLineEndEndsALine) {
  for (const std::string end : {"\r\n", "\n", "\r"}) {
    TextFile in;
    in.openread(put("in.txt", "1 9" + end + "2 9 junk" + end + end + "3"));
    for (int expected = 1; expected <= 3; ++expected) {
      EXPECT_FALSE(in.eof());
      EXPECT_EQ(valueof(in.readreal()), expected);
      in.readln();
    }
    EXPECT_TRUE(in.eof());
    EXPECT_EQ(valueof(in.readreal()), 0);
    EXPECT_EQ(PendingIoError, 0);
  }
}

TEST_F(TextFileTest, EndOfFileLooksAtTheNextByteOnly) {
  TextFile in;
  in.openread(put("in.txt", "  5\r\n"));
  EXPECT_FALSE(in.eof());  // blanks and line ends are not skipped
  EXPECT_EQ(valueof(in.readreal()), 5);
  EXPECT_FALSE(in.eof());
  in.readln();
  EXPECT_TRUE(in.eof());
  in.openread(put("empty.txt", ""));
  EXPECT_TRUE(in.eof());
}

TEST_F(TextFileTest, CtrlZEndsTheFile) {
  TextFile in;
  // The blank after \x1A also ends the hex escape. Reading never passes the Ctrl-Z: the second
  // number is 0 without an error, and readln stays in front of it.
  in.openread(put("in.txt", "1\x1A 2\r\n3\r\n"));
  EXPECT_EQ(valueof(in.readreal()), 1);
  EXPECT_TRUE(in.eof());
  EXPECT_EQ(valueof(in.readreal()), 0);
  in.readln();
  EXPECT_TRUE(in.eof());
  EXPECT_EQ(PendingIoError, 0);
}

TEST_F(TextFileTest, LineEndsAcrossBufferBoundaries) {
  // Reads take 64 KiB at a time: put a CR LF and a lone CR on the boundary.
  for (const std::string end : {"\r\n", "\r"}) {
    TextFile in;
    // With 65535 letters the CR is the last byte of the first 64 KiB. Its LF, or the 7 after a
    // lone CR, comes only with the next read, so readln has to refill before it can tell the two
    // apart.
    in.openread(put("in.txt", std::string(65535, 'x') + end + "7 8\r\n"));
    in.readln();
    EXPECT_EQ(valueof(in.readreal()), 7);
    EXPECT_EQ(valueof(in.readreal()), 8);
  }
}

TEST_F(TextFileTest, WrittenNumbersReadBack) {
  const std::string file = path("points.txt");
  TextFile out;
  out.create(file);
  for (int i = 0; i < 30000; ++i) {
    out.writereal(realfromint(i) / 8, 8, 3);
    out.writereal(realfromint(-i) / 100, 10, 2);
    out.writeln();
  }
  out.close();
  TextFile in;
  in.openread(file);
  for (int i = 0; i < 30000; ++i) {
    // The expected value goes through the same decimal text, since hundredths are not exact in
    // binary. Each line takes 8 + 10 + 2 bytes, 600000 in all, so numbers also fall across buffer
    // edges.
    ASSERT_EQ(in.readreal(), Real(numbertoken(realtext(realfromint(i) / 8, 0, 3)))) << i;
    ASSERT_EQ(in.readreal(), Real(numbertoken(realtext(realfromint(-i) / 100, 0, 2)))) << i;
    in.readln();
  }
  EXPECT_TRUE(in.eof());
  EXPECT_EQ(PendingIoError, 0);
}

// Reading a number takes a token that lies whole in the buffer without going byte by byte: the
// same values, errors and positions as the byte-by-byte reader, for tokens before, across and
// after the edge of the 64 KiB buffer at every offset, long tokens, bad tokens and a Ctrl-Z.
TEST_F(TextFileTest, NumbersReadAsByteByByteWhereverTheyFall) {
  // The byte-by-byte reference: -1 stands for the end or a Ctrl-Z, and the cast keeps bytes from
  // 0x80 up from turning negative and looking like it.
  struct ViewSource {
    std::string_view text;
    std::size_t at = 0;
    int peek() const {
      return at < text.size() && text[at] != '\x1A' ? static_cast<unsigned char>(text[at]) : -1;
    }
    void next() { ++at; }
  };
  const std::string tokens = "123.45\t-6.7\r\n+.5 1e3 1x " + std::string(60, '0') + "12.75 -0 " +
                             std::string(63, '0') + "9 . 2.5\x1A" + "9 9";
  for (std::size_t shift = 0; shift < 180; ++shift) {
    // The tokens start at 65436 + shift: 100 bytes before the edge at shift 0, on it at 100 and 79
    // bytes past it at 179.
    const std::string text = std::string(65536 - 100 + shift, ' ') + tokens;
    TextFile in;
    in.openread(put("numbers.txt", text));
    ViewSource bytes{text};
    for (int k = 0; k < 12; ++k) {
      const Real48 read = in.readreal48();
      // Taking the error at once keeps it apart from the one readnumber may set next, and keeps it
      // from silencing later reads.
      const int error = takeioerror();
      const Real48 expected = TextFile::stored(readnumber(bytes));
      ASSERT_EQ(read.word(), expected.word()) << "shift " << shift << " number " << k;
      ASSERT_EQ(error, takeioerror()) << "shift " << shift << " number " << k;
      ASSERT_EQ(in.eof(), bytes.peek() < 0) << "shift " << shift << " number " << k;
    }
  }
}

TEST_F(TextFileTest, FullDiskIs101) {
  TextFile out;
  // Linux opens /dev/full normally but fails each write to it with ENOSPC, so the error shows only
  // when the buffer is written out.
  out.create("/dev/full");
  ASSERT_TRUE(out.isopen());
  out.write("a line");
  EXPECT_EQ(PendingIoError, 0);  // still in the buffer
  out.close();
  EXPECT_EQ(takeioerror(), err::DiskFull);
  out.create("/dev/full");
  out.write(std::string(100000, 'a'));  // the first full buffer fails
  EXPECT_EQ(takeioerror(), err::DiskFull);
}

TEST_F(TextFileTest, FailedOpenLeavesTheFileClosed) {
  const struct {
    std::string name;
    bool writing;
    // ENOENT and EISDIR serve as expected values because both keep their errno number as the error
    // number.
    int error;
  } cases[] = {
      {path("missing.txt"), false, ENOENT},
      {path("nodir/out.txt"), true, ENOENT},
      {dir_, false, EISDIR},
      {dir_, true, EISDIR},
  };
  for (const auto& c : cases) {
    TextFile f;
    if (c.writing)
      f.create(c.name);
    else
      f.openread(c.name);
    EXPECT_FALSE(f.isopen()) << c.name;
    EXPECT_EQ(takeioerror(), c.error) << c.name;
  }
}

TEST_F(TextFileTest, APendingErrorSilencesEveryOperation) {
  const std::string file = path("out.txt");
  TextFile out;
  out.create(file);
  out.write("a");
  TextFile in;
  in.openread(put("in.txt", "5 6"));
  // From here on nothing may change either file: close leaves out open with "a" still buffered,
  // and the first error number survives the failed open. Once it is taken, the same calls work
  // again.
  PendingIoError = 106;
  out.write("b");
  out.writeln();
  out.writereal(1.5_r, 8, 2);
  out.flush();
  out.close();
  EXPECT_TRUE(out.isopen());
  EXPECT_EQ(valueof(in.readreal()), 0);
  EXPECT_FALSE(in.eof());
  in.readln();
  TextFile other;
  other.openread(put("other.txt", "7"));
  EXPECT_FALSE(other.isopen());
  EXPECT_EQ(takeioerror(), 106);

  out.close();
  EXPECT_EQ(support::readfile(file), "a");
  EXPECT_EQ(valueof(in.readreal()), 5);  // nothing was consumed
}

TEST_F(TextFileTest, SameFileByDeviceAndInode) {
  const std::string a = put("a.txt", "1"), b = put("b.txt", "2");
  // A hard link is a second name for the same inode, so comparing names would miss it.
  ASSERT_EQ(::link(a.c_str(), path("link.txt").c_str()), 0);
  TextFile first, again, linked, other, closed;
  first.openread(a);
  again.openread(a);
  linked.openread(path("link.txt"));
  other.openread(b);
  EXPECT_TRUE(first.samefile(again));
  EXPECT_TRUE(first.samefile(linked));
  EXPECT_FALSE(first.samefile(other));
  EXPECT_FALSE(first.samefile(closed));
}

TEST_F(TextFileTest, EmptyNameIsStandardInputAndOutput) {
  const std::string file = path("stdout.txt");
  // The redirection happens in a child process, so the test runner keeps its own standard output.
  // _Exit skips destructors, which leaves the scratch directory for the parent to read.
  EXPECT_EXIT(
      {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDOUT_FILENO);
        TextFile out;
        out.create("");
        out.write("to standard output");
        out.writeln();
        out.close();
        std::_Exit(PendingIoError);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(support::readfile(file), "to standard output\r\n");
  const std::string input = put("stdin.txt", " 42\r\n");
  // The number read comes back as the exit code, which holds only 0 to 255.
  EXPECT_EXIT(
      {
        const int fd = ::open(input.c_str(), O_RDONLY);
        dup2(fd, STDIN_FILENO);
        TextFile in;
        in.openread("");
        std::_Exit(static_cast<int>(extendedvalue(in.readreal())));
      },
      testing::ExitedWithCode(42), "");
}

// A bad number read from a file: the error silences the next write, and the check ends the
// program with the report on standard output and the error number as the exit code.
TEST_F(TextFileTest, CheckEndsTheProgramWithTheReport) {
  const std::string input = put("in.txt", "12,5\r\n"), output = path("out.txt");
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);  // where the death test can see the report
        TextFile in;
        TextFile out;
        out.create(output);
        in.openread(input);
        (void)in.readreal();
        out.write("written");
        out.flush();
        iocheck();
      },
      testing::ExitedWithCode(106), "^Runtime error 106 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n$");
  // The file exists because create came before the error, but the write after it was dropped.
  EXPECT_EQ(support::readfile(output), "");
}

TEST(IoError, ErrnoValuesAsErrorNumbers) {
  // Several causes share a number: ENOSPC, EDQUOT and EFBIG all give 101, ESTALE and ETIMEDOUT
  // give 162. Others, such as EACCES, keep their Linux value.
  const struct {
    int errnum, code;
  } cases[] = {
      {ENOENT, 2},  {EACCES, 13},       {EISDIR, 21},  {ENOSPC, 101},    {EDQUOT, 101},
      {EFBIG, 101}, {EROFS, 30},        {ENXIO, 6},    {ENODEV, 19},     {ENOMEDIUM, 152},
      {EIO, 5},     {EMEDIUMTYPE, 157}, {ESTALE, 162}, {ETIMEDOUT, 162}, {EPIPE, 32},
  };
  for (const auto& c : cases) EXPECT_EQ(ioerrorcode(c.errnum), c.code) << c.errnum;
}

TEST(IoError, TakeClearsAndCheckPasses) {
  // No fixture clears the error here. iocheck returns only when it is zero, so the last call also
  // proves that takeioerror cleared the 2.
  PendingIoError = 0;
  iocheck();
  PendingIoError = 2;
  EXPECT_EQ(takeioerror(), 2);
  EXPECT_EQ(PendingIoError, 0);
  iocheck();
}

}  // namespace
}  // namespace tx
