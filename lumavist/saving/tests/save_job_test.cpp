// Save jobs: where each kind of capture goes in each edition, the failure report, and the
// "timestamp.txt" lines, also from several workers at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "saving/save_job.h"
#include "testsupport/wait.h"
#include "testsupport/temp_dir.h"

namespace lumavist::saving {
// Named apart: the tests of one program share a unity batch.
namespace save_job_test {
namespace {

using image::BitmapInfoHeader;
using image::PackedDib;

// Single saves go through ExecuteSaveJob, and whole batches through a SaveQueue with worker
// threads; both are judged by the bytes found on disk. Helpers make 2 x 2 pictures and wrap them
// in a SaveJobData, whose format and path, together with the context's astronomy switch, decide
// which kind of file results. The fixture's context collects the paths of failed jobs under a
// mutex, since a job may run on any worker. A queue test stops its queue before it reads the final
// results.
std::string Read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  // A file that cannot be opened yields an empty string and no error. The polling loop further
  // down relies on this while timestamp.txt does not exist yet.
  s << in.rdbuf();
  return s.str();
}

// A raw picture block: header, then 2 x 2 8-bit samples without fill bytes.
PackedDib RawPicture(std::uint32_t code) {
  // Padded DIB rows of two 8-bit pixels would take 4 bytes each, 8 in all; this block has room for
  // just the 4 samples, which are therefore copied in right behind the header.
  PackedDib p = PackedDib::Allocate(image::kInfoHeaderSize + 4);
  BitmapInfoHeader h;
  h.biWidth = 2;
  h.biHeight = 2;
  h.biBitCount = 8;
  h.biCompression = code;
  p.SetHeader(h);
  const std::uint8_t samples[4] = {1, 2, 3, 4};
  std::memcpy(p.data() + image::kInfoHeaderSize, samples, 4);
  return p;
}

PackedDib ColourPicture() {
  BitmapInfoHeader h;
  h.biWidth = 2;
  h.biHeight = 2;
  h.biBitCount = 24;
  PackedDib p = image::NewPackedDib(h);
  // Six bytes cover the two pixels of the first stored row: 0, 10, 20, 30, 40, 50.
  for (std::size_t i = 0; i < 6; ++i) p.Pixels()[i] = static_cast<std::uint8_t>(10 * i);
  return p;
}

// Fills in what the tests later look for: 250000 / 1000000 gives an exposure of 0.25, and the gain
// is 300. Time stamp and sequence keep their defaults, so a test that wants a line in
// timestamp.txt has to set the time stamp itself.
SaveJobData Job(PackedDib picture, CaptureFormat format, const std::filesystem::path& path) {
  SaveJobData job;
  job.picture = std::move(picture);
  job.format = format;
  job.path = path;
  job.metadata.exposureNumerator = 250000;
  job.metadata.exposureDenominator = 1000000;
  job.metadata.gain = 300;
  return job;
}

class SaveJobs : public ::testing::Test {
 protected:
  SaveJobs() {
    // The callback captures the fixture, so neither this context nor a copy of it may be used
    // after the fixture is gone.
    context.reportFailure = [this](const std::filesystem::path& p) {
      // In the queue tests this can be called from several workers at once, and push_back on a
      // shared vector needs the lock.
      std::lock_guard lock(mutex);
      failures.push_back(p);
    };
  }
  testsupport::TempDir dir{"savejob"};
  SaveJobContext context;
  std::mutex mutex;
  std::vector<std::filesystem::path> failures;
};

// A text shorter than the head compares unequal and does not throw, so an empty or missing file
// simply gives false.
bool StartsWith(const std::string& s, std::string_view head) { return s.compare(0, head.size(), head) == 0; }

TEST_F(SaveJobs, RawJobsOfTheMicroscopeEditionUseTheRawLayout) {
  context.astronomy = false;
  context.raw.layout = {4, 4, 5, 2, 0, 0, 1, 0, 2, 0, 3, 0};  // exposure (4), gain (2)
  SaveJobData job = Job(RawPicture(0x42474752), CaptureFormat::Raw, dir / "a.raw");
  ASSERT_TRUE(ExecuteSaveJob(job, context));
  const std::string bytes = Read(dir / "a.raw");
  // 250000 is 0x0003D090, stored low byte first as 90 D0 03 00; gain 300 is 0x012C, stored as 2C
  // 01; the four samples follow. The length 10 is spelled out because the zero byte inside would
  // otherwise end the string early.
  EXPECT_EQ(bytes, std::string("\x90\xD0\x03\x00\x2C\x01\x01\x02\x03\x04", 10));
  EXPECT_TRUE(failures.empty());
}

TEST_F(SaveJobs, RawJobsOfTheAstronomyEditionAreAlwaysFits) {
  context.astronomy = true;
  // The extension plays no part for raw data in this edition: even "b.png" must begin with the
  // FITS keyword SIMPLE.
  for (const char* name : {"b.raw", "b.fit", "b.png"}) {
    SaveJobData job = Job(RawPicture(kMonoCode), CaptureFormat::Raw, dir / name);
    ASSERT_TRUE(ExecuteSaveJob(job, context)) << name;
    EXPECT_TRUE(StartsWith(Read(dir / name), "SIMPLE  =")) << name;
  }
}

TEST_F(SaveJobs, ColourJobsGoToFitsOnlyInTheAstronomyEditionWithAFitsName) {
  context.astronomy = true;
  SaveJobData png = Job(ColourPicture(), CaptureFormat::Rgb24, dir / "c.png");
  ASSERT_TRUE(ExecuteSaveJob(png, context));
  EXPECT_TRUE(StartsWith(Read(dir / "c.png"), "\x89PNG"));
  // The upper-case extension shows that the FITS name is recognised without regard to case.
  SaveJobData fits = Job(ColourPicture(), CaptureFormat::Rgb24, dir / "c.FITS");
  ASSERT_TRUE(ExecuteSaveJob(fits, context));
  EXPECT_TRUE(StartsWith(Read(dir / "c.FITS"), "SIMPLE  ="));
  // A disabled exposure (numerator 0) writes no exposure keyword.
  SaveJobData noExposure = Job(ColourPicture(), CaptureFormat::Rgb24, dir / "d.fit");
  noExposure.metadata.exposureNumerator = 0;
  ASSERT_TRUE(ExecuteSaveJob(noExposure, context));
  EXPECT_EQ(Read(dir / "d.fit").find("EXPTIME"), std::string::npos);
  // The same exposure as in Job, 250000 / 1000000, written as a quotient; this also proves that
  // the search for EXPTIME above can find the keyword when it is there.
  EXPECT_NE(Read(dir / "c.FITS").find("EXPTIME =                 0.25"), std::string::npos);

  context.astronomy = false;
  SaveJobData tif = Job(ColourPicture(), CaptureFormat::Rgb24, dir / "e.fits");
  EXPECT_FALSE(ExecuteSaveJob(tif, context));  // no library format has that extension
  // Exactly one entry also means that the three earlier jobs reported nothing; the assertion
  // guards the index below.
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0], dir / "e.fits");
}

TEST_F(SaveJobs, DngNamesGoToTheImageFileLibrary) {
  context.astronomy = false;
  SaveJobData job = Job(RawPicture(0x42474752), CaptureFormat::Raw, dir / "f.DNG");
  // Seven characters and the closing zero; the text is searched for in the finished file to show
  // that the capture's metadata reached the DNG.
  std::strcpy(job.metadata.model, "Cam DNG");
  ASSERT_TRUE(ExecuteSaveJob(job, context));
  const std::string bytes = Read(dir / "f.DNG");
  // A TIFF-based DNG (not the RAW writer's bare samples) that names the capture's camera.
  EXPECT_TRUE(StartsWith(bytes, std::string("II*\0", 4)));
  EXPECT_NE(bytes.find("Cam DNG"), std::string::npos);
  EXPECT_TRUE(failures.empty());
}

TEST_F(SaveJobs, AFailedJobIsReportedAndKeepsTheOlderFile) {
  context.astronomy = true;
  testsupport::WriteFile(dir / "old.fits", "older");
  SaveJobData broken = Job(PackedDib::Allocate(image::kInfoHeaderSize), CaptureFormat::Raw, dir / "old.fits");
  BitmapInfoHeader h;
  h.biWidth = 100;  // more samples than the block holds
  h.biHeight = 100;
  h.biBitCount = 8;
  h.biCompression = kMonoCode;
  // The header now claims 100 * 100 = 10000 samples while the block ends right behind the header,
  // so the job has to fail without touching the older file.
  broken.picture.SetHeader(h);
  EXPECT_FALSE(ExecuteSaveJob(broken, context));
  SaveJobData missing = Job(RawPicture(kMonoCode), CaptureFormat::Raw, dir / "none" / "x.fits");
  EXPECT_FALSE(ExecuteSaveJob(missing, context));
  EXPECT_EQ(Read(dir / "old.fits"), "older");
  // One report for each failed job, in the order the jobs ran.
  EXPECT_EQ(failures, (std::vector<std::filesystem::path>{dir / "old.fits", dir / "none" / "x.fits"}));
}

TEST_F(SaveJobs, TimestampLinesForSavedFramesWithATimeStamp) {
  // The largest 64-bit and 32-bit values show that both numbers are printed unsigned. Just the
  // file name is kept, its space included, without the folder.
  EXPECT_EQ(TimestampLine(18446744073709551615ull, 4294967295u, "/a/b/frame 1.png"),
            "18446744073709551615\t4294967295\tframe 1.png\n");
  context.astronomy = true;
  context.timestampFile = true;
  for (std::uint32_t i = 1; i <= 3; ++i) {
    SaveJobData job = Job(RawPicture(kMonoCode), CaptureFormat::Raw, dir / ("f" + std::to_string(i) + ".fits"));
    job.metadata.timeStamp = 1000 * i;
    job.metadata.sequence = i;
    ASSERT_TRUE(ExecuteSaveJob(job, context));
  }
  // The time stamp stays at its default, which counts as none: the frame is saved but gets no
  // line.
  SaveJobData noStamp = Job(RawPicture(kMonoCode), CaptureFormat::Raw, dir / "f4.fits");
  ASSERT_TRUE(ExecuteSaveJob(noStamp, context));
  context.timestampFile = false;
  SaveJobData off = Job(RawPicture(kMonoCode), CaptureFormat::Raw, dir / "f5.fits");
  off.metadata.timeStamp = 5;
  ASSERT_TRUE(ExecuteSaveJob(off, context));
  // Five frames were saved but three lines are expected: f4 had no time stamp, and f5 was saved
  // with the switch off.
  EXPECT_EQ(Read(dir / "timestamp.txt"), "1000\t1\tf1.fits\n2000\t2\tf2.fits\n3000\t3\tf3.fits\n");
  // The file is only ever appended to.
  context.timestampFile = true;
  SaveJobData more = Job(RawPicture(kMonoCode), CaptureFormat::Raw, dir / "f6.fits");
  more.metadata.timeStamp = 6;
  ASSERT_TRUE(ExecuteSaveJob(more, context));
  // The new line carries sequence 0, so a zero sequence does not suppress a line as a missing time
  // stamp does.
  EXPECT_EQ(Read(dir / "timestamp.txt"), "1000\t1\tf1.fits\n2000\t2\tf2.fits\n3000\t3\tf3.fits\n6\t0\tf6.fits\n");
}

TEST_F(SaveJobs, SeveralWorkersAppendWholeLines) {
  context.astronomy = true;
  context.timestampFile = true;
  capture::SaveQueue queue;
  constexpr int kJobs = 24;
  std::atomic<int> done{0};
  for (int w = 0; w < 3; ++w) {
    // The thread uses the local queue and counter by reference, so it must have finished with them
    // before the test returns.
    queue.AddWorker(std::thread([&] {
      while (auto job = queue.WaitPop()) {
        (*job)->Run();
        // Counted after Run has returned, so a total of 24 means that no job is still writing its
        // line.
        ++done;
      }
    }));
  }
  for (int i = 0; i < kJobs; ++i) {
    SaveJobData job = Job(RawPicture(kMonoCode), CaptureFormat::Raw, dir / ("w" + std::to_string(i) + ".fits"));
    job.metadata.timeStamp = 100 + static_cast<std::uint64_t>(i);
    job.metadata.sequence = static_cast<std::uint32_t>(i);
    // Each job receives its own copy of the context; whole lines therefore cannot depend on the
    // jobs sharing one context object.
    queue.Push(std::make_unique<CaptureSaveJob>(std::move(job), std::make_shared<SaveJobContext>(context)));
  }
  const bool finished = testsupport::WaitUntil([&] { return done.load() >= kJobs; }, std::chrono::seconds(60));
  // Stopping comes before the assertion: a failed ASSERT returns at once, and the workers would
  // otherwise still be using the locals.
  queue.Stop();
  ASSERT_TRUE(finished) << done.load() << " of " << kJobs << " saves ran";
  std::istringstream lines(Read(dir / "timestamp.txt"));
  std::vector<bool> seen(kJobs, false);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    unsigned long long stamp = 0;
    unsigned seq = 0;
    char name[64] = {};
    // A torn or merged line breaks the three conversions or the checks that follow. The width 63
    // leaves room for the closing zero in name[64].
    ASSERT_EQ(std::sscanf(line.c_str(), "%llu\t%u\t%63s", &stamp, &seq, name), 3) << line;
    // Checked first because seq indexes the vector below.
    ASSERT_LT(seq, static_cast<unsigned>(kJobs));
    // Stamp, sequence and name were all derived from the same i, so a line mixed from two jobs
    // shows up here: sequence 7 must go with 107 and "w7.fits".
    EXPECT_EQ(stamp, 100 + seq);
    EXPECT_EQ(std::string(name), "w" + std::to_string(seq) + ".fits");
    seen[seq] = true;
    ++count;
  }
  EXPECT_EQ(count, kJobs);
  EXPECT_TRUE(failures.empty());
}

TEST(SaveWorkers, CountFollowsTheProcessors) {
  // The pairs sit on both sides of each step: going from 8 to 9 processors adds the second worker,
  // from 12 to 13 the third, and 64 still gives three.
  const std::pair<unsigned, std::size_t> table[] = {{1, 1}, {8, 1}, {9, 2}, {12, 2}, {13, 3}, {64, 3}};
  for (const auto& [processors, workers] : table) EXPECT_EQ(SaveWorkerCount(processors), workers) << processors;
}

TEST_F(SaveJobs, QueuedJobsStartTheWorkersAndRunOnThem) {
  context.astronomy = true;
  context.timestampFile = true;
  const auto shared = std::make_shared<SaveJobContext>(context);
  capture::SaveQueue queue;
  EXPECT_EQ(queue.EnsureWorkers(0, [] {}), 0u);  // nothing runs before the first job
  constexpr int kJobs = 12;
  for (int i = 0; i < kJobs; ++i) {
    SaveJobData job = Job(RawPicture(kMonoCode), CaptureFormat::Raw, dir / ("q" + std::to_string(i) + ".fits"));
    job.metadata.timeStamp = 500 + static_cast<std::uint64_t>(i);
    job.metadata.sequence = static_cast<std::uint32_t>(i);
    // The last argument is the number of processors, which by the table above calls for three
    // workers.
    ASSERT_TRUE(QueueSaveJob(queue, std::make_unique<CaptureSaveJob>(std::move(job), shared), 16));
  }
  EXPECT_EQ(queue.EnsureWorkers(0, [] {}), 3u);  // 16 processors: three workers, started once
  // The last job's line shows that every job was taken; wait for all twelve lines.
  for (int tries = 0; tries < 2000; ++tries) {
    const std::string text = Read(dir / "timestamp.txt");
    if (std::count(text.begin(), text.end(), '\n') == kJobs) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  queue.Stop();
  const std::string text = Read(dir / "timestamp.txt");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kJobs);
  for (int i = 0; i < kJobs; ++i) {
    // With three workers the order of the lines is open, so each line is searched for by itself,
    // for example "503\t3\tq3.fits", instead of comparing the whole text.
    const std::string line = std::to_string(500 + i) + "\t" + std::to_string(i) + "\tq" + std::to_string(i) + ".fits\n";
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  // A stopped queue takes no job and starts no worker.
  EXPECT_FALSE(QueueSaveJob(queue, std::make_unique<CaptureSaveJob>(Job(RawPicture(kMonoCode), CaptureFormat::Raw,
                                                                        dir / "late.fits"), shared), 16));
  // The refused job must not have been run on the caller's thread either.
  EXPECT_FALSE(std::filesystem::exists(dir / "late.fits"));
  EXPECT_TRUE(failures.empty());
}

}  // namespace
}  // namespace save_job_test
}  // namespace lumavist::saving
