// FITS files written here, read back by an independent reader (astropy, and cfitsio's
// fitsverify for the structure), and read by the program's own reader with the camera
// library's demosaic.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <array>
#include <string>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <utility>

#include <nlohmann/json.hpp>

#include "library_binding.h"
#include "image/ser_file.h"
#include "saving/fits_file.h"
#include "saving/fits_module_loader.h"
#include "fits_library_read.h"
#include "testsupport/first_use.h"
#include "testsupport/program_output.h"
#include "testsupport/temp_dir.h"

namespace lumavist::saving {
namespace {

using image::BitmapInfoHeader;
using image::PackedDib;
using Json = nlohmann::json;

// One astropy process for the whole program, asked for one file after another: loading
// astropy takes a second alone and many times that on a busy machine, and a process of its
// own for each file was most of this program's time.
class AstropyReader {
 public:
  // The process starts on the first call and is killed when the static is destroyed at exit. A
  // start that failed, or a process stopped after a time-out, is not tried again: later reads
  // report that astropy is not running.
  static AstropyReader& Get() {
    static AstropyReader reader;
    return reader;
  }
  // Stop puts pid_ back to -1 and a failed fork leaves it at -1, so a positive value means a child
  // that has not been reaped yet.
  bool Running() const { return pid_ > 0; }
  // astropy's view of `file`; null, with the reason in `problem`, when it has none.
  Json Read(const std::filesystem::path& file, std::string& problem) {
    if (!Running()) {
      problem = "astropy is not running";
      return nullptr;
    }
    // The exchange is strictly one path per line out and one line of JSON back, so a request must
    // end in exactly one line break.
    const std::string request = file.string() + "\n";
    // A short write counts as a failure too, because half a path cannot be taken back. With
    // SIGPIPE ignored, writing to an ended child returns -1 here and does not end the test
    // program.
    if (write(in_, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
      problem = "astropy ended";
      Stop();
      return nullptr;
    }
    const std::optional<std::string> line = Line();
    if (!line) {
      problem = "astropy gave no answer within " + std::to_string(kAnswerLimit.count()) + " s";
      // The process has to go after a time-out. If it stayed, its late answer would be read as the
      // answer to the next file, and every later result would be off by one.
      Stop();
      return nullptr;
    }
    // The last argument turns exceptions off, so bad text gives a discarded value. The process is
    // kept in this case and in the error case below: a whole line was consumed, so requests and
    // answers still match up.
    Json j = Json::parse(*line, nullptr, false);
    if (j.is_discarded()) {
      problem = "not JSON: " + *line;
      return nullptr;
    }
    if (j.contains("error")) {
      problem = j["error"].get<std::string>();
      return nullptr;
    }
    return j;
  }

 private:
  // Loading astropy at load 60 took over ten seconds; an answer far longer means it hangs.
  static constexpr std::chrono::seconds kAnswerLimit{180};

  // Debian's own interpreter first (the package installs there), then whatever "python3"
  // is on the path.
  AstropyReader() {
    // This applies to the whole test process, and an ignored signal stays ignored in the child
    // across exec.
    std::signal(SIGPIPE, SIG_IGN);  // a reader that ended is reported, not a signal
    for (const char* python : {"/usr/bin/python3", "python3"})
      if (Start(python)) return;
  }
  ~AstropyReader() { Stop(); }

  // Connects a child's standard input and output to two pipes and waits for its "ready" line. An
  // interpreter that is absent, or a script that ends early, closes the pipe without that line, so
  // the result is false and the constructor moves on to the next candidate.
  bool Start(const char* python) {
    int toChild[2], fromChild[2];
    // Close-on-exec keeps these descriptors out of the interpreter. The copies made by dup2 below
    // do not carry the flag, so the child ends up with descriptors 0 and 1 only.
    if (pipe2(toChild, O_CLOEXEC) != 0) return false;
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
      close(toChild[0]);
      close(toChild[1]);
      return false;
    }
    pid_ = fork();
    if (pid_ == 0) {
      dup2(toChild[0], 0);
      dup2(fromChild[1], 1);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      // execlp searches the path only for a name without a slash, so one call serves both the full
      // path and the bare "python3". It returns only on failure.
      execlp(python, python, FITS_CHECK_SCRIPT, static_cast<char*>(nullptr));
      // _exit skips the exit handlers and static destructors that the child copied from the test
      // program; exit would run them a second time.
      _exit(127);
    }
    // The parent must give up the child's ends. While it still held the write end of fromChild, a
    // child that ended would never show up as end of file in Line, and each such case would wait
    // out the full limit.
    close(toChild[0]);
    close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
    // After a failed fork pid_ is -1, the wait is skipped, and Stop only closes the two pipe ends.
    if (pid_ > 0 && Line() == std::optional<std::string>("ready")) return true;
    Stop();
    return false;
  }
  // Shared by failed starts, failed reads and the destructor, so it has to work in any state and
  // more than once. Each descriptor is set to -1 as it is closed, which keeps a second call from
  // closing a number that has since been given to another file.
  void Stop() {
    for (int* fd : {&in_, &out_})
      if (*fd >= 0) close(std::exchange(*fd, -1));
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      // Reaps the killed child, which would otherwise remain as a zombie until the test program
      // ends.
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    // Text left over from the old process must not be taken for the "ready" line or an answer of a
    // new one.
    buffered_.clear();
  }
  // The reader's next line; none when it ended or took longer than the limit.
  std::optional<std::string> Line() {
    // One deadline covers the whole line, so a child that sends a few bytes now and then cannot
    // extend it. The steady clock is not moved by changes of the system time.
    const auto end = std::chrono::steady_clock::now() + kAnswerLimit;
    for (;;) {
      // The buffer is searched before anything is read: one read may bring more than one line, and
      // the rest after the line break stays here for the next call.
      if (const std::size_t eol = buffered_.find('\n'); eol != std::string::npos) {
        std::string line = buffered_.substr(0, eol);
        buffered_.erase(0, eol + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{out_, POLLIN, 0};
      // A time-out (0) and an interrupted poll (-1) both go back to the top, where the deadline
      // decides whether to go on.
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[65536];
      const ssize_t n = read(out_, buffer, sizeof buffer);
      // End of file or a read error gives no line, even if part of one is already in the buffer.
      if (n <= 0) return std::nullopt;
      buffered_.append(buffer, static_cast<std::size_t>(n));
    }
  }

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string buffered_;
};

// The first call starts the process, so it may take as long as loading astropy does.
bool HaveAstropy() { return AstropyReader::Get().Running(); }

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave the helper and let the test run on.
#define REQUIRE_ASTROPY()                                                                              \
  if (!HaveAstropy()) GTEST_SKIP() << "python3-astropy is not installed (scripts/install-deps.sh installs it)"

// astropy's view of the file: bitpix, shape (slowest axis first), samples, cards.
Json Astropy(const std::filesystem::path& file) {
  // Read fills this only when it returns null, so an empty text means a usable answer.
  std::string problem;
  Json j = AstropyReader::Get().Read(file, problem);
  EXPECT_TRUE(problem.empty()) << file << ": " << problem;
  return j;
}

// Cards of one keyword: [value, comment]; null when absent.
Json Card(const Json& j, const std::string& key) {
  // A card is [keyword, value, comment]. The first match wins, so for a keyword that occurs more
  // than once, such as COMMENT, only the first card is seen.
  for (const auto& c : j["cards"]) {
    if (c[0] == key) return Json::array({c[1], c[2]});
  }
  return nullptr;
}

// Keeps file order and repeated keywords, so a comparison with a list checks both the order and
// the number of cards.
std::vector<std::string> Keys(const Json& j) {
  std::vector<std::string> keys;
  for (const auto& c : j["cards"]) keys.push_back(c[0]);
  return keys;
}

void ExpectFitsverifyClean(const std::filesystem::path& file) {
  // The path is searched once per program run, on the first call. Empty entries of PATH are passed
  // over, not taken as the current folder.
  static const bool installed = [] {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
      if (!folder.empty() && access((std::filesystem::path(folder) / "fitsverify").c_str(), X_OK) == 0) return true;
    return false;
  }();
  if (!installed) return;  // astropy covers the contents; fitsverify only adds the structure check
  // The arguments go as a list, so a file name with blanks or brackets arrives as one argument.
  const testsupport::ProgramOutput out = testsupport::RunForOutput({"fitsverify", "-q", "-e", file.string()});
  EXPECT_NE(out.text.find("OK"), std::string::npos) << out.text;
}

// A raw image of 16-bit samples (or 8-bit), rows bottom-up as the writers take them.
struct RawScene {
  // Owns the samples that view points into. Moving a scene keeps the heap buffer and with it the
  // pointer; a copied scene would have a view that still points into the bytes of the original.
  std::vector<std::uint8_t> bytes;
  RawImageView view;
};
// Fills the samples row by row in memory order, without padding, so the stride is w times the
// sample size. With w = 3 and 12 bits, sample x = 1 of row 2 lies at byte (2 * 3 + 1) * 2 = 14.
// Depths above 8 take two bytes, and the value sits in the low bits.
RawScene MakeRaw(std::int32_t w, std::int32_t h, std::uint16_t bits, std::uint32_t code,
                 const std::function<std::uint16_t(std::int32_t x, std::int32_t memoryRow)>& f) {
  RawScene s;
  const std::size_t sb = bits > 8 ? 2 : 1;
  s.bytes.resize(static_cast<std::size_t>(w) * h * sb);
  for (std::int32_t y = 0; y < h; ++y) {
    for (std::int32_t x = 0; x < w; ++x) {
      const std::uint16_t v = f(x, y);
      // For 8-bit scenes only the first byte of v is copied, which on a little-endian machine is
      // the low one.
      std::memcpy(s.bytes.data() + (static_cast<std::size_t>(y) * w + x) * sb, &v, sb);
    }
  }
  s.view = RawImageView{w, h, bits, code, s.bytes.data(), static_cast<std::size_t>(w) * sb};
  return s;
}

// Packs four characters with the first in the lowest byte: "RGGB" gives 0x42474752. The casts to
// unsigned char keep a character above 0x7F from spreading its sign bit into the bytes of the
// others. The text must have at least four characters.
constexpr std::uint32_t Code(const char* n) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(n[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(n[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(n[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(n[3])) << 24;
}

// A packed colour image whose pixel (x, y from the top) is c(x, y) = {r, g, b}.
PackedDib MakeColour(std::int32_t w, std::int32_t h, std::uint16_t bits,
                     const std::function<std::array<std::uint16_t, 3>(std::int32_t, std::int32_t)>& c) {
  BitmapInfoHeader info;
  info.biWidth = w;
  info.biHeight = h;
  info.biBitCount = bits;
  PackedDib d = image::NewPackedDib(info);
  const std::size_t stride = d.Stride();
  for (std::int32_t y = 0; y < h; ++y) {
    // Packed images keep the bottom row first, so row 0 of the picture goes to memory row h - 1.
    std::uint8_t* row = d.Pixels() + static_cast<std::size_t>(h - 1 - y) * stride;
    for (std::int32_t x = 0; x < w; ++x) {
      const auto rgb = c(x, y);
      for (int k = 0; k < 3; ++k) {
        const std::uint16_t v = rgb[2 - k];  // blue, green, red in memory
        if (bits == 24) {
          row[3 * x + k] = static_cast<std::uint8_t>(v);
        } else {
          // Every depth other than 24 uses two bytes a channel and six a pixel, with the value
          // stored unshifted. A 36-bit image therefore holds samples of 0 to 4095 in 16-bit words.
          // The green of pixel 2 lies at byte 6 * 2 + 2 = 14.
          std::memcpy(row + 6 * x + 2 * k, &v, 2);
        }
      }
    }
  }
  return d;
}

// The inverse of MakeColour: it flips the row and turns blue, green, red in memory back into red,
// green, blue. It takes three channels for granted, so it does not suit 8-bit grey images.
std::array<std::uint16_t, 3> PixelOf(const PackedDib& d, std::int32_t x, std::int32_t yFromTop) {
  const BitmapInfoHeader h = d.Header();
  const std::uint8_t* row = d.Pixels() + static_cast<std::size_t>(h.biHeight - 1 - yFromTop) * d.Stride();
  std::array<std::uint16_t, 3> rgb{};
  for (int k = 0; k < 3; ++k) {
    if (image::StorageBitsPerPixel(h.biBitCount) == 24) {
      rgb[2 - k] = row[3 * x + k];
    } else {
      std::memcpy(&rgb[2 - k], row + 6 * x + 2 * k, 2);
    }
  }
  return rgb;
}

class FitsFile : public ::testing::Test {
 protected:
  testsupport::TempDir dir{"fitsfile"};
  // Default-made, with no metadata model set by the fixture, for writes that should get no cards
  // from fields.
  FitsKeywordSource noFields;
};

// The last argument of the writer is the stretch. With it, 12-bit samples are moved up to fill 16
// bits: 0x201 becomes 0x2010, and no BITDEPTH card is needed. Without it the samples stay as they
// are and BITDEPTH tells a reader that only 12 bits count.
TEST_F(FitsFile, TwelveBitRawStretchedOrWithBitDepth) {
  REQUIRE_ASTROPY();
  // Memory row 0 is the bottom row: FITS row 0 holds memory row 2.
  const RawScene s = MakeRaw(3, 3, 12, kMonoCode, [](std::int32_t x, std::int32_t y) {
    return static_cast<std::uint16_t>(0x100 * y + x + 1);
  });
  ASSERT_EQ(WriteFitsRaw(dir / "on.fits", s.view, {}, noFields, 0, 1), 0);
  ASSERT_EQ(WriteFitsRaw(dir / "off.fits", s.view, {}, noFields, 0, 0), 0);
  const Json on = Astropy(dir / "on.fits");
  const Json off = Astropy(dir / "off.fits");
  EXPECT_EQ(on["bitpix"], 16);
  EXPECT_EQ(on["shape"], Json::array({3, 3}));
  EXPECT_EQ(on["data"], Json::array({0x2010, 0x2020, 0x2030, 0x1010, 0x1020, 0x1030, 0x0010, 0x0020, 0x0030}));
  EXPECT_TRUE(Card(on, "BITDEPTH").is_null());
  EXPECT_EQ(off["data"], Json::array({0x201, 0x202, 0x203, 0x101, 0x102, 0x103, 0x001, 0x002, 0x003}));
  EXPECT_EQ(Card(off, "BITDEPTH"), Json::array({12, "Bit Depth"}));
  // FITS has only signed 16-bit integers, so unsigned samples are stored less 32768 and this card
  // tells the reader to add it again.
  EXPECT_EQ(Card(on, "BZERO")[0], 32768);
  EXPECT_TRUE(Card(on, "COLORTYP").is_null());  // a mono code has no Bayer keywords
  ExpectFitsverifyClean(dir / "on.fits");
}

TEST_F(FitsFile, BayerKeywordsNameTheTileAtTheTopLeftOfTheFile) {
  REQUIRE_ASTROPY();
  const std::map<char, std::uint16_t> level = {{'R', 10}, {'G', 20}, {'B', 30}};
  // The offsets are the column and row of R inside the tile: in GRBG it is at column 1 of row 0,
  // in BGGR at column 1 of row 1.
  const std::map<std::string, std::pair<int, int>> offsets = {
      {"RGGB", {0, 0}}, {"GRBG", {1, 0}}, {"GBRG", {0, 1}}, {"BGGR", {1, 1}}};
  for (const char* order : {"RGGB", "GRBG", "GBRG", "BGGR"}) {
    // The parity of the height decides which tile ends up at the top. With RGGB in memory and
    // height 4, the top row is memory row 3, a G B row, so the file's pattern is GBRG. With height
    // 5 the top row is memory row 4 and the pattern stays RGGB.
    for (std::int32_t h : {4, 5}) {
      // The code names the tile of the first row in memory (the picture's bottom row).
      const RawScene s = MakeRaw(4, h, 8, Code(order), [&](std::int32_t x, std::int32_t y) {
        return level.at(order[(y % 2) * 2 + x % 2]);
      });
      const auto file = dir / "bayer.fits";
      ASSERT_EQ(WriteFitsRaw(file, s.view, {}, noFields, 0, 1), 0);
      const Json j = Astropy(file);
      const std::string pattern = Card(j, "BAYERPAT")[0];
      SCOPED_TRACE(std::string(order) + " height " + std::to_string(h) + " -> " + pattern);
      ASSERT_EQ(pattern.size(), 4u);
      EXPECT_EQ(Card(j, "COLORTYP"), Json::array({pattern, "Bayer mosaic"}));
      EXPECT_EQ(Card(j, "BAYERPAT")[1], "Bayer pattern");
      // The file's first two rows are the tile the keyword names.
      const auto& d = j["data"];
      // The samples come as one flat list and the image is 4 wide, so index 4 starts the second
      // row. The pattern is taken from the file and checked against the samples, so the card and
      // the data have to agree with each other.
      EXPECT_EQ(d[0], level.at(pattern[0]));
      EXPECT_EQ(d[1], level.at(pattern[1]));
      EXPECT_EQ(d[4], level.at(pattern[2]));
      EXPECT_EQ(d[5], level.at(pattern[3]));
      EXPECT_EQ(Card(j, "BAYOFFX"), Json::array({offsets.at(pattern).first, "Bayer offset X"}));
      EXPECT_EQ(Card(j, "BAYOFFY"), Json::array({offsets.at(pattern).second, "Bayer offset Y"}));
      EXPECT_EQ(j["bitpix"], 8);
    }
  }
  // A code that names no known tile still writes, but without a Bayer card.
  const RawScene odd = MakeRaw(2, 2, 8, Code("ABCD"), [](std::int32_t, std::int32_t) -> std::uint16_t { return 1; });
  ASSERT_EQ(WriteFitsRaw(dir / "odd.fits", odd.view, {}, noFields, 0, 1), 0);
  EXPECT_TRUE(Card(Astropy(dir / "odd.fits"), "BAYERPAT").is_null());
}

TEST_F(FitsFile, ColourPlanesRedGreenBlueTopRowFirst) {
  REQUIRE_ASTROPY();
  // Each sample differs from all others in the picture, so a swapped plane, row or column cannot
  // go unnoticed.
  const auto scene = [](std::int32_t x, std::int32_t y) {
    return std::array<std::uint16_t, 3>{static_cast<std::uint16_t>(10 + x + 3 * y),
                                        static_cast<std::uint16_t>(100 + x + 3 * y),
                                        static_cast<std::uint16_t>(200 + x + 3 * y)};
  };
  const PackedDib c24 = MakeColour(3, 2, 24, scene);
  ASSERT_EQ(WriteFitsImage(dir / "c24.fits", c24, {}, noFields, 0, 1, false), 0);
  const Json j = Astropy(dir / "c24.fits");
  EXPECT_EQ(j["bitpix"], 8);
  EXPECT_EQ(j["shape"], Json::array({3, 2, 3}));
  // All of red comes first, then green, then blue, each from the top row down. The 10 at the start
  // is red at (0, 0) and the 205 at the end is blue at (2, 1).
  EXPECT_EQ(j["data"], Json::array({10, 11, 12, 13, 14, 15, 100, 101, 102, 103, 104, 105, 200, 201, 202, 203, 204, 205}));
  EXPECT_EQ(Card(j, "COLORTYP"), Json::array({"RGB", "Color type"}));
  EXPECT_TRUE(Card(j, "BITDEPTH").is_null());
  ExpectFitsverifyClean(dir / "c24.fits");

  const PackedDib c36 = MakeColour(3, 2, 36, [&](std::int32_t x, std::int32_t y) {
    auto v = scene(x, y);
    // Scales the 8-bit scene to 12 bits a channel. The largest value, 205 * 16 = 3280, still fits
    // below 4096.
    for (auto& s : v) s = static_cast<std::uint16_t>(s * 16);
    return v;
  });
  ASSERT_EQ(WriteFitsImage(dir / "c36.fits", c36, {}, noFields, 0, 1, false), 0);
  const Json k = Astropy(dir / "c36.fits");
  EXPECT_EQ(k["bitpix"], 16);
  EXPECT_EQ(k["data"][0], 160);
  EXPECT_EQ(k["data"][17], 205 * 16);
  // For colour the card counts the bits of a whole pixel, three times 12, while a raw file of the
  // same depth says 12.
  EXPECT_EQ(Card(k, "BITDEPTH"), Json::array({36, "Bit Depth"}));

  // The program's reader gives the same image back, 36 bits included.
  const PackedDib back = ReadFitsImage(dir / "c36.fits", nullptr);
  ASSERT_TRUE(back);
  EXPECT_EQ(back.Header().biBitCount, 36);
  for (std::int32_t y = 0; y < 2; ++y) {
    for (std::int32_t x = 0; x < 3; ++x) EXPECT_EQ(PixelOf(back, x, y), PixelOf(c36, x, y)) << x << "," << y;
  }
  const PackedDib back24 = ReadFitsImage(dir / "c24.fits", nullptr);
  ASSERT_TRUE(back24);
  EXPECT_EQ(back24.Header().biBitCount, 24);
  // Red at (2, 1) is 10 + 2 + 3 * 1 = 15, with green and blue 90 and 190 above it.
  EXPECT_EQ(PixelOf(back24, 2, 1), (std::array<std::uint16_t, 3>{15, 105, 205}));
}

TEST_F(FitsFile, GreyImagesAndTheSingleChannelSwitch) {
  REQUIRE_ASTROPY();
  BitmapInfoHeader info;
  info.biWidth = 2;
  info.biHeight = 2;
  info.biBitCount = 8;
  PackedDib grey = image::NewPackedDib(info);
  grey.Pixels()[0] = 1;  // bottom row
  grey.Pixels()[1] = 2;
  // The second row starts at Stride(), not at the width, because rows of a packed image may be
  // padded.
  grey.Pixels()[grey.Stride()] = 3;
  grey.Pixels()[grey.Stride() + 1] = 4;
  ASSERT_EQ(WriteFitsImage(dir / "g8.fits", grey, {}, noFields, 0, 1, false), 0);
  const Json g = Astropy(dir / "g8.fits");
  EXPECT_EQ(g["shape"], Json::array({2, 2}));
  // The rows change places: memory row 0, with 1 and 2, is the bottom of the picture and comes
  // last in the file.
  EXPECT_EQ(g["data"], Json::array({3, 4, 1, 2}));
  EXPECT_TRUE(Card(g, "COLORTYP").is_null());

  const auto equal = [](std::int32_t x, std::int32_t y) {
    const auto v = static_cast<std::uint16_t>(40 + x + 2 * y);
    return std::array<std::uint16_t, 3>{v, v, v};
  };
  const PackedDib same = MakeColour(2, 2, 24, equal);
  // The last argument asks for a single plane, which the writer grants only when red, green and
  // blue are equal in the picture.
  ASSERT_EQ(WriteFitsImage(dir / "one.fits", same, {}, noFields, 0, 1, true), 0);
  const Json one = Astropy(dir / "one.fits");
  EXPECT_EQ(one["shape"], Json::array({2, 2}));
  EXPECT_EQ(one["data"], Json::array({40, 41, 42, 43}));
  EXPECT_TRUE(Card(one, "COLORTYP").is_null());
  // Without the switch, or with channels that differ, the file keeps three planes.
  ASSERT_EQ(WriteFitsImage(dir / "three.fits", same, {}, noFields, 0, 1, false), 0);
  EXPECT_EQ(Astropy(dir / "three.fits")["shape"], Json::array({3, 2, 2}));
  const PackedDib differ = MakeColour(2, 2, 24, [](std::int32_t x, std::int32_t) {
    return std::array<std::uint16_t, 3>{static_cast<std::uint16_t>(x), 5, 9};
  });
  ASSERT_EQ(WriteFitsImage(dir / "differ.fits", differ, {}, noFields, 0, 1, true), 0);
  EXPECT_EQ(Astropy(dir / "differ.fits")["shape"], Json::array({3, 2, 2}));

  // A deep grey image under the switch keeps its 12 significant bits.
  const PackedDib deep = MakeColour(2, 1, 36, [](std::int32_t x, std::int32_t) {
    const auto v = static_cast<std::uint16_t>(0x0100 + x);
    return std::array<std::uint16_t, 3>{v, v, v};
  });
  ASSERT_EQ(WriteFitsImage(dir / "deep.fits", deep, {}, noFields, 0, 0, true), 0);
  const Json dj = Astropy(dir / "deep.fits");
  EXPECT_EQ(dj["data"], Json::array({0x100, 0x101}));
  // One plane of a 36-bit image holds 36 / 3 = 12 significant bits, and with the stretch off the
  // card has to say so.
  EXPECT_EQ(Card(dj, "BITDEPTH")[0], 12);

  info.biBitCount = 32;
  const PackedDib c32 = image::NewPackedDib(info);
  // A depth the writer does not handle gives its own status and must leave no file behind.
  EXPECT_EQ(WriteFitsImage(dir / "c32.fits", c32, {}, noFields, 0, 1, false), kFitsNotImplemented);
  EXPECT_FALSE(std::filesystem::exists(dir / "c32.fits"));
}

// Fills the header values so that mix-ups show: pixel width and height differ, as do the two dates
// and the two temperatures. The fractions 0.25, 3.75 and 2.5 are exact in binary, so they can be
// compared for equality after passing through text. The time stamp is larger than 32 bits can
// hold.
FitsHeaderValues SampleValues() {
  FitsHeaderValues v;
  v.metadata = true;
  v.exposure = 0.25;
  v.gain = 150;
  v.model = "Cam-9";
  v.pixelWidth = 3.75f;
  v.pixelHeight = 2.5f;
  v.binning = 2;
  v.dateObs = "2026-01-02T03:04:05";
  v.dateDigitized = "2026-01-02T03:04:06";
  v.object = "M 42";
  v.sensorTemperature = "-10.5";
  v.setTemperature = "-10.0";
  v.imageType = "Light Frame";
  v.timeStamp = 123456789012ull;
  v.sequence = 7;
  return v;
}

TEST_F(FitsFile, KeywordsInOrderWithTheirTypesAndComments) {
  REQUIRE_ASTROPY();
  // The fields are set out of order on purpose for the order check below: focal, telescope,
  // latitude here, while the file has latitude, telescope, focal length.
  capture::MetadataModel model(true);
  model.BuildFields();
  model.FindFieldForEdit("focal")->value = "800.5";
  model.FindFieldForEdit("telescope")->value = "Refractor 80";
  model.FindFieldForEdit("latitude")->value = "48.5";
  model.FindFieldForEdit("filter")->value = "";  // empty: left out
  model.FindFieldForEdit("exposure")->enabled = false;
  // The third argument picks the type of the card, so "42" as int must come back as a number and
  // not as text. The last one switches the keyword on or off.
  ASSERT_TRUE(model.AddFitsKeyword("MYINT", "42", "int", true));
  ASSERT_TRUE(model.AddFitsKeyword("MYREAL", "1.5", "real", true));
  ASSERT_TRUE(model.AddFitsKeyword("MYTEXT", "hello", "str", true));
  ASSERT_TRUE(model.AddFitsKeyword("MYOFF", "x", "str", false));
  const FitsKeywordSource source{&model, FitsProgramText("Lumavist Astro", "1.2", "", "")};
  const RawScene s = MakeRaw(2, 2, 8, kMonoCode, [](std::int32_t, std::int32_t) -> std::uint16_t { return 0; });
  ASSERT_EQ(WriteFitsRaw(dir / "k.fits", s.view, SampleValues(), source, 0, 1), 0);
  const Json j = Astropy(dir / "k.fits");
  const std::vector<std::string> keys = Keys(j);
  // The cards come in groups: the mandatory ones and two comments, the header values, the model's
  // fields in the model's own order, then the added keywords in the order they were added. EXPTIME
  // is still there although the exposure field is disabled, since its 0.25 comes from the header
  // values. FILTER-like empty fields and MYOFF leave no card.
  const std::vector<std::string> expected = {
      "SIMPLE", "BITPIX", "NAXIS", "NAXIS1", "NAXIS2", "EXTEND", "COMMENT", "COMMENT", "DATE-OBS", "DATE", "EXPTIME",
      "GAIN", "XPIXSZ", "YPIXSZ", "XBINNING", "YBINNING", "INSTRUME", "OBJECT", "CCD-TEMP", "SET-TEMP", "IMAGETYP",
      "CREATOR", "PROGRAM", "SWCREATE", "TIMESTAM", "SEQUENCE", "LATITUDE", "TELESCOP", "FOCALLEN", "MYINT",
      "MYREAL", "MYTEXT"};
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(Card(j, "DATE-OBS"), Json::array({"2026-01-02T03:04:05", "date of the observation"}));
  EXPECT_EQ(Card(j, "DATE"), Json::array({"2026-01-02T03:04:06", "date of file creation"}));
  EXPECT_EQ(Card(j, "EXPTIME"), Json::array({0.25, "Exposure time in seconds"}));
  EXPECT_EQ(Card(j, "GAIN"), Json::array({150, "Analog Gain"}));
  EXPECT_EQ(Card(j, "XPIXSZ"), Json::array({3.75, "Pixel Width in microns"}));
  EXPECT_EQ(Card(j, "YBINNING"), Json::array({2, "Binning level along the Y-axis"}));
  EXPECT_EQ(Card(j, "INSTRUME"), Json::array({"Cam-9", "Camera Model"}));
  EXPECT_EQ(Card(j, "OBJECT"), Json::array({"M 42", "name of observed object"}));
  // Both temperatures are given as text but must arrive as numbers.
  EXPECT_EQ(Card(j, "CCD-TEMP"), Json::array({-10.5, "actual measured sensor temperature in degrees C"}));
  EXPECT_EQ(Card(j, "SET-TEMP"), Json::array({-10.0, "sensor temperature setpoint in degrees C"}));
  EXPECT_EQ(Card(j, "IMAGETYP"), Json::array({"Light Frame", "type of image"}));
  // A card holds 80 characters: CFITSIO cuts the longest comments at its end.
  const auto startOf = [](const std::string& full, const Json& comment) {
    const std::string c = comment;
    return c.size() >= 40 && full.compare(0, c.size(), c) == 0;
  };
  EXPECT_EQ(Card(j, "CREATOR")[0], "Lumavist Astro V1.2");
  EXPECT_TRUE(startOf("the name of the software task that created the file", Card(j, "CREATOR")[1]));
  EXPECT_EQ(Card(j, "PROGRAM")[0], "Lumavist Astro V1.2");
  EXPECT_EQ(Card(j, "SWCREATE")[0], "Lumavist Astro V1.2");
  EXPECT_TRUE(startOf("string indicating the software used to create the file", Card(j, "SWCREATE")[1]));
  EXPECT_EQ(Card(j, "TIMESTAM"), Json::array({123456789012ll, "timestamp in microseconds"}));
  EXPECT_EQ(Card(j, "SEQUENCE"), Json::array({7, "sequence number"}));
  EXPECT_EQ(Card(j, "LATITUDE"), Json::array({48.5, ""}));
  EXPECT_EQ(Card(j, "TELESCOP"), Json::array({"Refractor 80", ""}));
  EXPECT_EQ(Card(j, "FOCALLEN"), Json::array({800.5, ""}));
  EXPECT_EQ(Card(j, "MYINT"), Json::array({42, ""}));
  EXPECT_EQ(Card(j, "MYREAL"), Json::array({1.5, ""}));
  EXPECT_EQ(Card(j, "MYTEXT"), Json::array({"hello", ""}));
  ExpectFitsverifyClean(dir / "k.fits");

  // The metadata switch off: only the mandatory cards and the writer's own.
  FitsHeaderValues off = SampleValues();
  // The switch covers the model's fields as well as the header values: the same source is passed
  // as before and none of its cards appear. The Bayer cards describe the samples and stay.
  off.metadata = false;
  const RawScene b = MakeRaw(2, 2, 8, Code("RGGB"), [](std::int32_t, std::int32_t) -> std::uint16_t { return 0; });
  ASSERT_EQ(WriteFitsRaw(dir / "off.fits", b.view, off, source, 0, 1), 0);
  EXPECT_EQ(Keys(Astropy(dir / "off.fits")),
            (std::vector<std::string>{"SIMPLE", "BITPIX", "NAXIS", "NAXIS1", "NAXIS2", "EXTEND", "COMMENT", "COMMENT",
                                      "COLORTYP", "BAYERPAT", "BAYOFFX", "BAYOFFY"}));
}

TEST(FitsText, OnlyPrintableAsciiGoesIntoTheHeader) {
  // Each character outside printable ASCII becomes one question mark, however many bytes it has.
  // Broken sequences must not swallow the ASCII byte after them. Two literals are split after a
  // hex escape because digits that follow directly would be read as part of the escape.
  const std::pair<std::string, std::string> table[] = {
      {"M 42", "M 42"},
      {"Caf\xC3\xA9", "Caf?"},                         // two-byte character
      {"\xCE\xA9 Centauri", "? Centauri"},             // Greek capital omega
      {"47\xC2\xBA" "12'", "47?12'"},                  // the ordinal sign of typed positions
      {"\xE2\x82\xAC" "5", "?5"},                      // three-byte euro sign
      {"\xF0\x9F\x94\xAD", "?"},                       // four-byte telescope emoji
      {"a\tb\nc\x7F", "a?b?c?"},                       // control characters
      {"x\xFFy", "x?y"},                               // a byte that starts nothing
      {"\xC3", "?"},                                   // a sequence cut at the end
      {"\xE2\x82Z", "?Z"},                             // a sequence cut by an ASCII byte
      {"~ !", "~ !"},
  };
  for (const auto& [in, out] : table) EXPECT_EQ(FitsHeaderText(in), out) << in;
}

TEST_F(FitsFile, TextsBeyondAsciiAreReplacedInTheHeader) {
  capture::MetadataModel model(true);
  model.BuildFields();
  model.FindFieldForEdit("telescope")->value = wxString::FromUTF8("T\xC3\xA9lescope \xE2\x82\xAC");
  ASSERT_TRUE(model.AddFitsKeyword("OBSNOTE", wxString::FromUTF8("\xCE\xA9 Cen"), "str", true));
  const FitsKeywordSource source{&model, FitsProgramText("Lumavist \xC3\x84stro", "1.2", "", "")};
  FitsHeaderValues v = SampleValues();
  v.object = "\xCE\xB1 Lyr";
  v.model = "Cam\xE2\x84\xA2";
  const RawScene s = MakeRaw(2, 2, 8, kMonoCode, [](std::int32_t, std::int32_t) -> std::uint16_t { return 1; });
  ASSERT_EQ(WriteFitsRaw(dir / "t.fits", s.view, v, source, 0, 1), 0);
  // Every byte of the header blocks is printable ASCII.
  std::ifstream in(dir / "t.fits", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Only the part before the END card is checked, because the samples after it have the value 1
  // and are not printable.
  const std::size_t end = bytes.find("END     ");
  ASSERT_NE(end, std::string::npos);
  for (std::size_t i = 0; i < end; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    ASSERT_TRUE(c >= 0x20 && c <= 0x7E) << "byte " << i << " is " << static_cast<int>(c);
  }
  // CFITSIO pads texts shorter than eight characters with blanks.
  EXPECT_NE(bytes.find("'? Lyr   '"), std::string::npos);
  EXPECT_NE(bytes.find("'Cam?    '"), std::string::npos);
  EXPECT_NE(bytes.find("'T?lescope ?'"), std::string::npos);
  EXPECT_NE(bytes.find("'? Cen   '"), std::string::npos);
  EXPECT_NE(bytes.find("'Lumavist ?stro V1.2'"), std::string::npos);
  ExpectFitsverifyClean(dir / "t.fits");
  // The byte checks above need no astropy, so the test is not skipped without it and only leaves
  // out this second view.
  if (HaveAstropy()) {
    const Json j = Astropy(dir / "t.fits");
    EXPECT_EQ(Card(j, "OBJECT")[0], "? Lyr");
    EXPECT_EQ(Card(j, "TELESCOP")[0], "T?lescope ?");
  }
}

// With an empty third argument the second one is the version. Otherwise the third and fourth are
// joined by a dot and the second is ignored.
TEST_F(FitsFile, ProgramTextWithAndWithoutEditionVersion) {
  EXPECT_EQ(FitsProgramText("App", "3.1.2", "", "77"), "App V3.1.2");
  EXPECT_EQ(FitsProgramText("App", "3.1.2", "5.0", "77"), "App V5.0.77");
  EXPECT_EQ(ExposureSeconds(0, 1000000), 0.0);
  EXPECT_EQ(ExposureSeconds(500000, 1000000), 0.5);
  // A rate of zero gives 0 seconds and no division by zero.
  EXPECT_EQ(ExposureSeconds(5, 0), 0.0);
}

TEST_F(FitsFile, BracketsInTheNameAndAnExistingTargetIsReplaced) {
  REQUIRE_ASTROPY();
  // CFITSIO's own file name syntax gives brackets and parentheses a meaning, so this name only
  // works if it is passed on literally.
  const auto target = dir / "m42 (2)[x].fits";
  testsupport::WriteFile(target, "not a fits file");
  const RawScene s = MakeRaw(2, 1, 8, kMonoCode, [](std::int32_t x, std::int32_t) { return static_cast<std::uint16_t>(x + 5); });
  ASSERT_EQ(WriteFitsRaw(target, s.view, {}, noFields, 0, 1), 0);
  EXPECT_EQ(Astropy(target)["data"], Json::array({5, 6}));
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  // One entry means that the old file was replaced, that no temporary file stayed behind, and that
  // the brackets did not lead to a second name.
  EXPECT_EQ(entries, 1u);
  // Compressed files hold the same samples for other readers; the program's reader takes
  // only the primary unit and refuses them.
  for (int compression : {1, 2}) {
    ASSERT_EQ(WriteFitsRaw(target, s.view, {}, noFields, compression, 1), 0);
    EXPECT_EQ(Astropy(target)["data"], Json::array({5, 6})) << compression;
    // Tile-compressed and gzip files put the picture out of reach of a reader that looks at the
    // primary unit only, so a refusal is expected and not an empty picture.
    EXPECT_FALSE(ReadFitsImage(target, nullptr));
  }
}

TEST_F(FitsFile, AWriteThatFailsHalfWayKeepsTheOlderFile) {
  const auto target = dir / "keep.fits";
  testsupport::WriteFile(target, "older");
  capture::MetadataModel model(true);
  model.BuildFields();
  // A keyword name CFITSIO refuses fails the write after the samples went out.
  ASSERT_TRUE(model.AddFitsKeyword("A=B", "1", "str", true));
  const FitsKeywordSource source{&model, ""};
  FitsHeaderValues v;
  // Needed for the refused keyword to be reached at all, since fields are written only with the
  // metadata switch on.
  v.metadata = true;
  const RawScene s = MakeRaw(2, 2, 8, kMonoCode, [](std::int32_t, std::int32_t) -> std::uint16_t { return 1; });
  EXPECT_NE(WriteFitsRaw(target, s.view, v, source, 0, 1), 0);
  // Fails for another reason: the folder does not exist, and the entry count below shows that it
  // is not created either.
  EXPECT_NE(WriteFitsRaw(dir / "missing" / "a.fits", s.view, v, noFields, 0, 1), 0);
  std::ifstream in(target);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "older");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1u);
}

// A FITS file written card by card as another program may write it: the axes, then `cards`,
// then `data`, header and data each padded to 2,880 bytes.
void WriteHandMadeFile(const std::filesystem::path& path, int bitpix, const std::vector<long>& axes,
                       const std::vector<std::pair<std::string, std::string>>& cards, std::string data) {
  std::string header;
  // Builds one card of 80 characters: the name in 8, "= ", and the value right-aligned to end in
  // column 30, as FITS asks of fixed-format numbers and logicals. Values are not quoted, so this
  // suits numbers and T or F, not texts.
  const auto card = [&](const std::string& key, const std::string& value) {
    char c[81];
    std::snprintf(c, sizeof c, "%-8s= %20s", key.c_str(), value.c_str());
    std::string line(c);
    line.resize(80, ' ');
    header += line;
  };
  card("SIMPLE", "T");
  card("BITPIX", std::to_string(bitpix));
  card("NAXIS", std::to_string(axes.size()));
  for (std::size_t i = 0; i < axes.size(); ++i) card("NAXIS" + std::to_string(i + 1), std::to_string(axes[i]));
  for (const auto& [key, value] : cards) card(key, value);
  // END is a card as well: 3 characters and 77 blanks make 80.
  header += std::string("END").append(77, ' ');
  // Rounds up to whole blocks. Six cards and END are 560 bytes, and (560 + 2879) / 2880 = 1 block.
  // A size that is already a multiple is left alone, so empty data adds no block. The header is
  // padded with blanks, the data with zero bytes.
  header.resize((header.size() + 2879) / 2880 * 2880, ' ');
  data.resize((data.size() + 2879) / 2880 * 2880, '\0');
  testsupport::WriteFile(path, header + data);
}

// A minimal file and, unless `withData` is false, the zero samples its header promises.
void WriteOddFile(const std::filesystem::path& path, int bitpix, std::vector<long> axes, bool withData = true) {
  // The product is the number of samples. Floating-point files have a negative bitpix, hence the
  // abs for the sample size: -32 with axes 2 and 2 gives 4 * 4 = 16 bytes.
  long n = 1;
  for (const long a : axes) n *= a;
  WriteHandMadeFile(path, bitpix, axes, {},
                    std::string(withData ? static_cast<std::size_t>(n) * static_cast<std::size_t>(std::abs(bitpix) / 8) : 0, '\0'));
}

// The 64-bit FNV-1a hash: each byte is combined by exclusive or before the multiplication, which
// wraps by design. The cast to unsigned char keeps bytes above 0x7F from changing the upper bits
// through their sign. The digests pinned below depend on each of these details.
std::uint64_t Fnv1a(const std::string& bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (const char b : bytes) h = (h ^ static_cast<unsigned char>(b)) * 0x100000001b3ull;
  return h;
}

// A file that cannot be opened gives an empty string, which then fails the digest comparison and
// raises no error of its own.
std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Header values and fields that fill more than the first header block (36 cards).
struct KeywordSet {
  KeywordSet() {
    model.BuildFields();
    model.FindFieldForEdit("telescope")->value = "Refractor 80";
    model.FindFieldForEdit("focal")->value = "800.5";
    // With the 8 opening cards, 18 from the header values and the 2 fields set above, these 12
    // make 40, while a block of 2,880 bytes holds 36.
    for (int i = 0; i < 12; ++i) {
      EXPECT_TRUE(model.AddFitsKeyword(wxString::Format("NOTE%d", i), wxString::Format("note %d", i), "str", true));
    }
  }
  // source keeps a pointer to this object's model, so a copy would still refer to the model of the
  // original.
  KeywordSet(const KeywordSet&) = delete;
  // Must stay declared before source, whose initialiser takes its address.
  capture::MetadataModel model{true};
  FitsHeaderValues values = SampleValues();
  FitsKeywordSource source{&model, FitsProgramText("Lumavist Astro", "1.2", "", "")};
};

// The written bytes of every kind the writers take, plain and compressed, odd sizes and
// one picture of many rows, pinned: a change of one byte fails here. The picture the
// reader makes of each file is pinned too (0: refused, as compressed files are).
TEST_F(FitsFile, WrittenBytesArePinned) {
  struct Pin {
    const char* label;
    std::int32_t w, h;
    std::uint16_t bits;  // 8 or 12 raw, 0 grey packed, 24, 36, 48 colour
    int compression, stretch;
    // The hash of the whole file, header included. Any change to a card, its comment or the
    // padding alters it, not just a change to the samples.
    std::uint64_t digest;
    std::uint64_t readDigest = 0;
    bool keywords = false;  // enough cards for a second header block
    bool sameChannels = false;
  };
  // Some pins are tied to each other. raw8 and grey8 describe the same picture, so the raw writer
  // and the image writer must produce identical files. colour24 and colour24_keys differ in the
  // file but share the picture read back, because keywords must not affect the samples.
  const Pin pins[] = {
      {"raw8", 37, 23, 8, 0, 0, 0x31303e6a3b2929b4ull, 0x8a12c9425ff8eb1cull},          {"raw12", 37, 23, 12, 0, 0, 0x9ff0c5629ff8b0f0ull, 0x42f0b046c5491040ull},
      {"raw12_stretched", 37, 23, 12, 0, 1, 0xbf760cc419f0da15ull, 0x65e547687c6026e8ull}, {"raw12_gzip", 37, 23, 12, 1, 1, 0x878507fe22302ab1ull, 0},
      {"raw16_big", 613, 419, 16, 0, 0, 0x9431dfc5ed6765e3ull, 0x8914b0dbb5bdedceull},   {"raw8_rice", 613, 419, 8, 2, 0, 0x19dc25e817156d85ull, 0},
      {"grey8", 37, 23, 0, 0, 0, 0x31303e6a3b2929b4ull, 0x8a12c9425ff8eb1cull},          {"colour24", 37, 23, 24, 0, 0, 0xf66e6b1002e25ccbull, 0x1bd46b646ad3bc52ull},
      {"colour36", 37, 23, 36, 0, 0, 0xecdedd526d1790f0ull, 0x4c11c03ba1ccbd11ull},      {"colour48_big", 613, 419, 48, 0, 0, 0x6db421d3f3dc09ull, 0x5ed111bbcbee4f31ull},
      {"colour24_big", 613, 419, 24, 0, 0, 0xbb851ab539c8cb16ull, 0xb5e2c39b95b39e5dull}, {"colour48_gzip", 61, 40, 48, 1, 0, 0x869944b30b71d09dull, 0},
      // More than a megabyte a plane: written in several bands.
      {"raw12_stretched_tall", 1500, 800, 12, 0, 1, 0x6ab1884a9a87543eull, 0xbd8c8c03385d07beull}, {"colour24_tall", 1400, 900, 24, 0, 0, 0xdfd05caa53bc8287ull, 0x25c4aaf7c768b0b9ull},
      {"colour36_tall_gzip", 1100, 700, 36, 1, 0, 0x6fbbd08a179734bull, 0},
      // Read in several bands of rows whichever band size the reader takes, its rows shared out.
      {"raw8_tall", 2401, 1803, 8, 0, 0, 0x95111f622be4e427ull, 0xcede85acb742e462ull},
      {"raw16_tall", 1501, 1499, 16, 0, 0, 0x84c0cc3c4494654bull, 0x5727d0728f81c883ull},
      {"colour48_tall", 1203, 901, 48, 0, 0, 0x91f586ef9bb714b5ull, 0x8c6fe43ebaf8093full},
      // Colour rows shorter than a vector step, or a step and a bit; rows of more than a band.
      {"colour24_w1", 1, 7, 24, 0, 0, 0xc4cdbb3a80e998bbull, 0x93670dc0402a0337ull},
      {"colour24_w17", 17, 5, 24, 0, 0, 0x29fe4689a22b6c6ull, 0xb5eb63dc27db94eull},
      {"colour48_w1", 1, 7, 48, 0, 0, 0x6f96bd4aaaf7fdf4ull, 0x41bb175d89df82b7ull},
      {"colour48_w9", 9, 5, 48, 0, 0, 0xf6e6c9d909e2c8e8ull, 0xcd7e27958d72b954ull},
      {"colour42_w7", 7, 3, 42, 0, 0, 0x6b5b5a3979fc3d08ull, 0x84de4d39c91a29afull},
      {"colour24_wide", 350003, 3, 24, 0, 0, 0x1c505b05321a4a0full, 0xaedc5781e9576793ull},
      {"colour48_wide", 200001, 2, 48, 0, 0, 0x2ecabb55c67e2f31ull, 0x31de6299a2b04bffull},
      {"colour24_rice", 61, 40, 24, 2, 0, 0x7d29cb55acb7e9ddull, 0},
      // Keywords past the first header block, around samples in one band and in many.
      {"colour24_keys", 37, 23, 24, 0, 0, 0x238903f3505f6899ull, 0x1bd46b646ad3bc52ull, true},
      {"colour48_keys", 37, 23, 48, 0, 0, 0x68261c42255dd5f8ull, 0x8eeb2c8ee5fc2b14ull, true},
      {"colour24_tall_keys", 1400, 900, 24, 0, 0, 0x5ad9b58834277059ull, 0x25c4aaf7c768b0b9ull, true},
      {"colour36_tall_keys", 1203, 901, 36, 0, 0, 0x4c45f479b86fae68ull, 0x53a2ac0c678ddf8dull, true},
      {"colour24_keys_gzip", 61, 40, 24, 1, 0, 0xa8a19b037f2ad328ull, 0, true},
      // Three equal channels stay three planes without the single-channel switch.
      {"colour24_grey", 613, 419, 24, 0, 0, 0x730a9c412223f357ull, 0x55da5ea916eab246ull, false, true},
      {"colour48_grey", 37, 23, 48, 0, 0, 0x248ba083dca6f48eull, 0xdbb01e9dfcec2360ull, false, true},
  };
  const KeywordSet keys;
  for (const Pin& pin : pins) {
    const auto path = dir / (std::string(pin.label) + ".fits");
    const auto value = [](std::int32_t x, std::int32_t y, int c) {
      // Unsigned arithmetic is needed here: at a width of 350003 the product with 37 and 257
      // reaches about 3.3 billion, more than a signed 32-bit integer holds. The cast to 16 bits
      // then keeps the low part. For x = 1, y = 0 and channel 0 the value is 37 * 257 + 1 = 9510.
      const auto ux = static_cast<std::uint32_t>(x), uy = static_cast<std::uint32_t>(y);
      return static_cast<std::uint16_t>((ux * 37 + uy * 11 + static_cast<std::uint32_t>(c) * 20000) * 257 + (ux ^ uy));
    };
    int status = -99;
    if (pin.bits == 8 || pin.bits == 12 || pin.bits == 16) {
      const auto raw = MakeRaw(pin.w, pin.h, pin.bits, kMonoCode, [&](std::int32_t x, std::int32_t y) {
        const std::uint16_t v = value(x, y, 0);
        // Keeps the top bits, so the value fits the depth: 9510 becomes 37 for 8 bits and 594 for
        // 12.
        return static_cast<std::uint16_t>(pin.bits == 8 ? v >> 8 : v >> (16 - pin.bits));
      });
      status = WriteFitsRaw(path, raw.view, {}, noFields, pin.compression, pin.stretch);
    } else if (pin.bits == 0) {
      BitmapInfoHeader info;
      info.biWidth = pin.w;
      info.biHeight = pin.h;
      info.biBitCount = 8;
      PackedDib grey = image::NewPackedDib(info);
      for (std::int32_t y = 0; y < pin.h; ++y) {
        // y counts memory rows from the bottom, as in MakeRaw, which is what makes this picture
        // equal to raw8.
        for (std::int32_t x = 0; x < pin.w; ++x) grey.Pixels()[y * grey.Stride() + x] = static_cast<std::uint8_t>(value(x, y, 0) >> 8);
      }
      status = WriteFitsImage(path, grey, {}, noFields, pin.compression, pin.stretch, false);
    } else {
      const PackedDib colour = MakeColour(pin.w, pin.h, pin.bits, [&](std::int32_t x, std::int32_t y) {
        std::array<std::uint16_t, 3> rgb{};
        for (int c = 0; c < 3; ++c) {
          const std::uint16_t v = value(x, y, pin.sameChannels ? 0 : c);
          // A third of the depth belongs to each channel: 42 bits give 14 a channel and a shift of
          // 2, 24 bits give 8 and a shift of 8.
          rgb[c] = static_cast<std::uint16_t>(v >> (16 - pin.bits / 3));
        }
        return rgb;
      });
      status = pin.keywords ? WriteFitsImage(path, colour, keys.values, keys.source, pin.compression, pin.stretch, false)
                            : WriteFitsImage(path, colour, {}, noFields, pin.compression, pin.stretch, false);
    }
    ASSERT_EQ(status, 0) << pin.label;
    const std::string bytes = FileBytes(path);
    // On a mismatch the message shows the digest found and the file size, so a deliberate change
    // of format can be pinned anew from the output.
    EXPECT_EQ(Fnv1a(bytes), pin.digest) << pin.label << " 0x" << std::hex << Fnv1a(bytes) << std::dec << " "
                                        << bytes.size() << " bytes";
    // No demosaic is needed: the raw files here carry the mono code and so have no Bayer cards.
    const PackedDib back = ReadFitsImage(path, nullptr);
    const std::uint64_t read =
        back ? Fnv1a(std::string(reinterpret_cast<const char*>(back.data()), back.size())) : 0;
    EXPECT_EQ(read, pin.readDigest) << pin.label << " read back 0x" << std::hex << read << std::dec;
  }
}

// Colour files hold the picture's samples for CFITSIO itself (red, green, blue planes, the top
// row first) and give the picture back through the program's reader.
TEST_F(FitsFile, ColourFilesReadBackAsThePicture) {
  struct Case {
    std::int32_t w, h;
    std::uint16_t bits;
    bool keywords;
  };
  const KeywordSet keys;
  // The cases mix the shapes that take different paths: a single column, rows too short for a
  // vector step, many bands, one very long row, and headers of more than one block.
  for (const Case c : {Case{1, 3, 24, false}, Case{37, 23, 24, true}, Case{1400, 900, 24, false}, Case{17, 4, 48, false},
                       Case{1203, 901, 36, true}, Case{9, 2, 42, false}, Case{350003, 2, 24, false}}) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + ", " + std::to_string(c.bits) + " bits");
    const PackedDib colour = MakeColour(c.w, c.h, c.bits, [&](std::int32_t x, std::int32_t y) {
      std::array<std::uint16_t, 3> rgb{};
      for (int k = 0; k < 3; ++k)
        rgb[k] = static_cast<std::uint16_t>(
            (((static_cast<std::uint32_t>(x) * 37 + static_cast<std::uint32_t>(y) * 11 + k * 20000u) * 257) ^
             static_cast<std::uint32_t>(x * y)) >> (16 - c.bits / 3));
      return rgb;
    });
    // The same name serves every case, so each write also replaces the file of the case before.
    const auto path = dir / "colour.fits";
    ASSERT_EQ(c.keywords ? WriteFitsImage(path, colour, keys.values, keys.source, 0, 0, false)
                         : WriteFitsImage(path, colour, {}, noFields, 0, 0, false),
              0);
    const std::size_t w = static_cast<std::size_t>(c.w), h = static_cast<std::size_t>(c.h);
    int status = 0;
    // Reads the samples through CFITSIO without the program's reader, so a mistake that the writer
    // and the reader share cannot cancel itself out.
    const auto read = ReadSamplesThroughLibrary(path, 3 * w * h, status);
    ASSERT_TRUE(read) << "CFITSIO status " << status;
    const std::vector<std::uint16_t>& samples = *read;
    const PackedDib back = ReadFitsImage(path, nullptr);
    ASSERT_TRUE(back);
    EXPECT_EQ(back.Header().biBitCount, c.bits);
    std::size_t wrong = 0, wrongBack = 0;
    for (std::int32_t y = 0; y < c.h; ++y) {
      for (std::int32_t x = 0; x < c.w; ++x) {
        const auto rgb = PixelOf(colour, x, y);
        for (std::size_t p = 0; p < 3; ++p) {
          // The planes follow one another, each w * h samples with the top row first. In a 37 x 23
          // picture the green of (2, 1) is at (1 * 23 + 1) * 37 + 2 = 890.
          const std::uint16_t got = samples[(p * h + static_cast<std::size_t>(y)) * w + static_cast<std::size_t>(x)];
          // The counter moves only on a mismatch, and only the first one is printed; otherwise a
          // shifted picture would fill the log with a line for every sample.
          if (got != rgb[p] && wrong++ == 0) ADD_FAILURE() << "plane " << p << " at " << x << "," << y << ": " << got;
        }
        if (PixelOf(back, x, y) != rgb && wrongBack++ == 0) ADD_FAILURE() << "read back at " << x << "," << y;
      }
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(wrongBack, 0u);
  }
}

// Files of other programs, with and without scale and offset keys: the reader takes samples
// the library would hand over unchanged straight from the file, and every other file through
// the library's conversion. The picture of each is pinned (0: refused); the pins were taken
// from the reader that read every file through the library.
TEST_F(FitsFile, ScaledAndOffsetFilesReadAsThroughTheLibrary) {
  struct Pin {
    const char* label;
    int bitpix;
    std::vector<long> axes;
    std::vector<std::pair<std::string, std::string>> cards;
    std::uint64_t readDigest;
  };
  // Pins that agree show what must not matter: stating a scale of 1 and an offset of 0 equals
  // leaving them out, and 3.2768E4 equals 32768. The files pinned to 0 have converted values that
  // can leave the unsigned range of their size: an offset of -128 goes below 0, and 40000 + 32767
  // = 72767 is more than 65535.
  const Pin pins[] = {
      {"grey8_plain", 8, {37, 23}, {}, 0xd83855d51edac20bull},
      {"grey8_keys_stated", 8, {37, 23}, {{"BSCALE", "1.0"}, {"BZERO", "0"}}, 0xd83855d51edac20bull},
      {"grey8_scaled", 8, {37, 23}, {{"BSCALE", "0.5"}}, 0x6d4c32206294eb6dull},
      {"grey8_signed", 8, {37, 23}, {{"BZERO", "-128"}}, 0},
      {"grey8_blank", 8, {37, 23}, {{"BLANK", "7"}}, 0xd83855d51edac20bull},
      {"colour8", 8, {37, 23, 3}, {}, 0x8a89d91c3742148eull},
      {"grey16_unsigned", 16, {37, 23}, {{"BZERO", "32768"}}, 0x5e98b813cf50acdfull},
      {"grey16_unsigned_exponent", 16, {37, 23}, {{"BZERO", "3.2768E4"}, {"BSCALE", "1.0E0"}}, 0x5e98b813cf50acdfull},
      {"grey16_signed", 16, {37, 23}, {}, 0x213f5946ba43f774ull},
      {"grey16_offset", 16, {37, 23}, {{"BZERO", "40000"}}, 0},
      {"grey16_scaled", 16, {37, 23}, {{"BZERO", "32768"}, {"BSCALE", "2"}}, 0},
      {"colour16_unsigned", 16, {37, 23, 3}, {{"BZERO", "32768"}}, 0xc4e693dabd94bf28ull},
      {"grey16_unsigned_tall", 16, {1301, 1207}, {{"BZERO", "32768"}}, 0x4b8a01b1488c3b8cull},
      {"colour8_tall", 8, {1203, 1101, 3}, {}, 0x5a538aa3b7729c00ull},
      // Odd widths of many vector steps a row, in pictures stored through the caches and in
      // pictures over 8 MB stored streamed past them.
      {"grey8_plain_wide", 8, {1283, 97}, {}, 0xb6d99e59c86911b1ull},
      {"grey8_keys_stated_wide", 8, {1283, 97}, {{"BSCALE", "1.0"}, {"BZERO", "0"}}, 0xb6d99e59c86911b1ull},
      {"grey8_scaled_wide", 8, {1283, 97}, {{"BSCALE", "0.5"}}, 0xea4139a06a5abfull},
      {"grey16_unsigned_wide", 16, {1283, 97}, {{"BZERO", "32768"}}, 0xc9030664d9f28083ull},
      {"grey16_signed_wide", 16, {1283, 97}, {}, 0x5ccf7c407a7b99c1ull},
      {"grey8_plain_streamed", 8, {3001, 1001}, {}, 0xa53a0b62e6f58255ull},
      {"grey8_keys_stated_streamed", 8, {3001, 1001}, {{"BSCALE", "1.0"}, {"BZERO", "0"}}, 0xa53a0b62e6f58255ull},
      {"grey8_scaled_streamed", 8, {3001, 1001}, {{"BSCALE", "0.5"}}, 0xc76c391851b8d605ull},
      {"grey16_unsigned_streamed", 16, {1501, 1001}, {{"BZERO", "32768"}}, 0x5093e5e055e9997full},
  };
  for (const Pin& pin : pins) {
    const auto path = dir / (std::string(pin.label) + ".fits");
    std::size_t samples = 1;
    for (const long a : pin.axes) samples *= static_cast<std::size_t>(a);
    // FITS stores the high byte first, so the even bytes of a 16-bit file are high bytes. Clearing
    // their top bit below keeps the samples of the files without cards from being negative.
    std::string data(samples * static_cast<std::size_t>(pin.bitpix / 8), '\0');
    // Signed 16-bit samples in the "signed" file stay at or above 0, as an unsigned read needs.
    for (std::size_t i = 0; i < data.size(); ++i)
      data[i] = static_cast<char>(pin.bitpix == 16 && i % 2 == 0 && pin.cards.empty() ? (i * 13 / 7) & 0x7F : (i * 37 + i / 7) & 0xFF);
    WriteHandMadeFile(path, pin.bitpix, pin.axes, pin.cards, data);
    const PackedDib back = ReadFitsImage(path, nullptr);
    const std::uint64_t read =
        back ? Fnv1a(std::string(reinterpret_cast<const char*>(back.data()), back.size())) : 0;
    EXPECT_EQ(read, pin.readDigest) << pin.label << " read back 0x" << std::hex << read << std::dec;
  }
}

TEST_F(FitsFile, ReaderRefusesOtherShapesAndSampleTypes) {
  WriteOddFile(dir / "four.fits", 8, {2, 2, 4});
  WriteOddFile(dir / "long.fits", 32, {2, 2});
  WriteOddFile(dir / "float.fits", -32, {2, 2});
  WriteOddFile(dir / "cube1.fits", 8, {2, 2, 1});
  // Ten billion samples are promised and none are there, so the refusal has to come from the axes
  // in the header.
  WriteOddFile(dir / "huge.fits", 8, {100000, 100000}, false);  // more than a packed image holds; no data behind
  WriteOddFile(dir / "ok.fits", 8, {2, 2});
  for (const char* name : {"four.fits", "long.fits", "float.fits", "cube1.fits", "huge.fits", "missing.fits"}) {
    EXPECT_FALSE(ReadFitsImage(dir / name, nullptr)) << name;
  }
  // Made by the same helper as the refused files, so it shows that they are refused for their
  // shape or type and not for how they were written.
  EXPECT_TRUE(ReadFitsImage(dir / "ok.fits", nullptr));
  // Exactly one block long, so its size is right for a FITS file and only the contents are wrong.
  testsupport::WriteFile(dir / "text.fits", std::string(2880, 'x'));
  EXPECT_FALSE(ReadFitsImage(dir / "text.fits", nullptr));
}

// The libraries mapped into this process.
std::string Mapped() {
  // Linux lists the path of each mapped file here, so a loaded library can be found by its name.
  std::ifstream maps("/proc/self/maps");
  return {std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>()};
}

// CFITSIO comes from the module the build puts beside the program, loaded by the first FITS
// file (the program's start without it is checked in lumavist_process_test).
TEST_F(FitsFile, CfitsioComesFromTheModuleBuiltBesideTheProgram) {
  const PackedDib colour = MakeColour(4, 3, 24, [](std::int32_t x, std::int32_t y) {
    return std::array<std::uint16_t, 3>{std::uint16_t(10 * x), std::uint16_t(20 * y), 7};
  });
  // The write has to come before the mappings are read, since the first FITS file is what loads
  // the module.
  ASSERT_EQ(WriteFitsImage(dir / "m.fits", colour, {}, noFields, 0, 0, false), 0);
  EXPECT_EQ(TheFitsModule().Error(), "");
  const std::string maps = Mapped();
  EXPECT_NE(maps.find("/bin/liblumavist_fits.so"), std::string::npos);
  EXPECT_NE(maps.find("libcfitsio"), std::string::npos);
}

// Without the module nothing is written or read, and each path says which module is missing.
TEST_F(FitsFile, WithoutTheModuleWritesAndReadsNameIt) {
  // Asked for under a .dll name, while the error text below names the lib...so file it is looked
  // up as.
  const FitsModule missing("lumavist_no_such_fits.dll");
  ASSERT_EQ(missing.Calls(), nullptr);
  const std::string said = missing.Error();
  EXPECT_NE(said.find("liblumavist_no_such_fits.so"), std::string::npos) << said;
  // rfind with position 0 can only match at the start, so this checks that the sentence begins
  // with these words.
  EXPECT_EQ(said.rfind("Reading and writing FITS files needs the module ", 0), 0u) << said;

  const PackedDib colour = MakeColour(4, 3, 24, [](std::int32_t, std::int32_t) {
    return std::array<std::uint16_t, 3>{1, 2, 3};
  });
  const RawScene raw = MakeRaw(4, 3, 12, kMonoCode, [](std::int32_t x, std::int32_t) { return std::uint16_t(x); });
  // Each entry passes the missing module as the last argument, which other tests leave at its
  // default. The three cover the colour, single-channel and raw paths.
  const struct {
    const char* name;
    std::function<int(const std::filesystem::path&)> write;
  } writes[] = {
      {"image", [&](const std::filesystem::path& p) { return WriteFitsImage(p, colour, {}, noFields, 0, 0, false, missing); }},
      {"one channel", [&](const std::filesystem::path& p) { return WriteFitsImage(p, colour, {}, noFields, 0, 0, true, missing); }},
      {"raw", [&](const std::filesystem::path& p) { return WriteFitsRaw(p, raw.view, {}, noFields, 0, 0, missing); }},
  };
  for (const auto& w : writes) {
    SCOPED_TRACE(w.name);
    const std::filesystem::path target = dir / (std::string(w.name) + ".fits");
    const int status = w.write(target);
    EXPECT_EQ(status, kFitsModuleMissing);
    // The text for the status has to be asked of the same module object, because that object holds
    // the sentence with the missing name.
    EXPECT_EQ(FitsStatusText(status, missing), said);
    EXPECT_FALSE(std::filesystem::exists(target));
  }
  // Has to stay ahead of the write below, which puts a file into the folder.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "a temporary file was left";

  // A file the program's module reads is refused with the sentence when the module is missing.
  ASSERT_EQ(WriteFitsImage(dir / "there.fits", colour, {}, noFields, 0, 0, false), 0);
  std::string why;
  EXPECT_TRUE(ReadFitsImage(dir / "there.fits", nullptr, &why));
  EXPECT_EQ(why, "");
  // The file was read without trouble two lines earlier, so only the missing module can be the
  // reason for this refusal.
  EXPECT_FALSE(ReadFitsImage(dir / "there.fits", nullptr, &why, missing));
  EXPECT_EQ(why, said);
}

// Threads asking for the module at the same moment, before anything loaded it, all get the
// table the program uses; with the module missing, all get the one sentence naming it.
TEST_F(FitsFile, ThreadsAskingForTheModuleAtOnceGetOneAnswer) {
  // A new FitsModule goes in, not the shared one, so that its first load falls to the competing
  // threads. The table of the shared module is the answer expected from it.
  testsupport::ExpectOneAnswerEach(FitsModule(), TheFitsModule().Calls(), FitsModule("lumavist_no_such_fits.dll"),
                                   "Reading and writing FITS files needs the module liblumavist_no_such_fits.so, ");
}

class FitsThroughCameraLibrary : public FitsFile {
 protected:
  void SetUp() override {
    // Loads the library by its full path in the build's program folder, so a copy elsewhere on the
    // search path is not picked up.
    lib = shell::LoadProgramLibrary(std::string(PROGRAM_BIN_DIR) + "/libvondra.so");
    ASSERT_TRUE(lib.ok()) << lib.error;
    deBayer = image::BoundDeBayer(shell::BindCameraLibrary(shell::LookupIn(*lib.library)));
    ASSERT_NE(deBayer, nullptr);
  }
  // Has to be kept for as long as deBayer is used, because that pointer leads into the loaded
  // library.
  shell::LoadedLibrary lib;
  image::DeBayerV2Fn deBayer = nullptr;
};

TEST_F(FitsThroughCameraLibrary, BayerFilesReadBackAsTheSceneColours) {
  struct Depth {
    std::uint16_t bits;
    int stretch;
    std::uint16_t r, g, b;
    std::uint16_t bitCount;  // of the image read
    std::uint16_t scale;     // read sample = scene sample x scale
  };
  for (const char* order : {"RGGB", "GRBG", "GBRG", "BGGR"}) {
    // The four cases cover how depth and stretch decide the image read. 12 bits unstretched come
    // back as 36-bit colour with the samples unchanged. Stretched, they fill 16 bits, so the image
    // has 48 bits and 3000 reads as 3000 * 16 = 48000. The 8-bit and 16-bit samples already fill
    // their words and keep a scale of 1.
    for (const Depth d : {Depth{8, 1, 200, 120, 40, 24, 1}, Depth{12, 0, 3000, 1500, 500, 36, 1},
                          Depth{12, 1, 3000, 1500, 500, 48, 16}, Depth{16, 1, 60000, 30000, 9000, 48, 1}}) {
      // An even and an odd height put different tile rows at the top of the file, so the reader
      // must go by the pattern in the header.
      for (std::int32_t h : {8, 9}) {
        SCOPED_TRACE(std::string(order) + " bits " + std::to_string(d.bits) + " stretch " +
                     std::to_string(d.stretch) + " height " + std::to_string(h));
        // Each colour has one level over the whole scene, so any average of neighbours of that
        // colour gives exactly this level and the result can be compared without a tolerance.
        const RawScene s = MakeRaw(8, h, d.bits, Code(order), [&](std::int32_t x, std::int32_t y) {
          const char c = order[(y % 2) * 2 + x % 2];
          return c == 'R' ? d.r : c == 'G' ? d.g : d.b;
        });
        const auto file = dir / "scene.fits";
        ASSERT_EQ(WriteFitsRaw(file, s.view, {}, noFields, 0, d.stretch), 0);
        const PackedDib img = ReadFitsImage(file, deBayer);
        ASSERT_TRUE(img);
        EXPECT_EQ(img.Header().biBitCount, d.bitCount);
        // An inner pixel: every colour comes from its own neighbours.
        const auto px = PixelOf(img, 3, 3);
        EXPECT_EQ(px, (std::array<std::uint16_t, 3>{static_cast<std::uint16_t>(d.r * d.scale),
                                                    static_cast<std::uint16_t>(d.g * d.scale),
                                                    static_cast<std::uint16_t>(d.b * d.scale)}));
      }
    }
  }
  // Reads the file left by the last round, which was read well with the demosaic.
  EXPECT_FALSE(ReadFitsImage(dir / "scene.fits", nullptr));  // no demosaic, no Bayer image
}

TEST_F(FitsThroughCameraLibrary, MonoFilesReadAsGrey) {
  const RawScene s = MakeRaw(2, 2, 12, kMonoCode, [](std::int32_t x, std::int32_t y) {
    return static_cast<std::uint16_t>(100 * y + x);
  });
  ASSERT_EQ(WriteFitsRaw(dir / "mono.fits", s.view, {}, noFields, 0, 0), 0);
  const PackedDib img = ReadFitsImage(dir / "mono.fits", deBayer);
  ASSERT_TRUE(img);
  // Unlike the 12-bit Bayer file above, which comes back with 36 bits, a mono file of that depth
  // becomes a 48-bit image. Its samples are not scaled: 101 stays 101, repeated in all three
  // channels.
  EXPECT_EQ(img.Header().biBitCount, 48);
  EXPECT_EQ(PixelOf(img, 1, 0), (std::array<std::uint16_t, 3>{101, 101, 101}));  // memory row 1 is the top
  EXPECT_EQ(PixelOf(img, 0, 1), (std::array<std::uint16_t, 3>{0, 0, 0}));
}

}  // namespace
}  // namespace lumavist::saving
