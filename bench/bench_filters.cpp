// The filter sheet's kernels on a 20-megapixel picture (5472 x 3648, 24 and 8 bits) beside the
// OpenCV call doing the same job: Gauss 3x3 against cv::GaussianBlur (which rounds where the
// kernel truncates), Median 3x3 against cv::medianBlur, Erode and Open with the 3 x 3 cross
// against cv::erode and cv::morphologyEx. Each pair runs ours then the peer's, interleaved;
// the figure is the median of the pairs' ratios. Ours works in place on the picture (the
// result of one run is the next run's input: these kernels take the same time whatever the
// bytes), the peer writes a matrix it keeps.
//
// Env BENCH_THREADS="1 4 8" sets OpenCV's pool (both sides use it) per run, default 8;
// BENCH_PAIRS pairs per row, default 9; BENCH_KERNELS_SMALL=1 a 640 x 480 picture;
// BENCH_ONLY="<filter>,<filter>" those rows; BENCH_BITS=24 or 8 one depth; BENCH_SIDE=ours or peer runs only that side (for a profiler).
//
// The row "sheet gauss" is the filter sheet's Gauss 3x3 the way Process > Filter runs it: the
// sheet's apply on the view's target with its undo entry (the history then drops it again, so
// it stays at two entries), against cv::GaussianBlur into the matrix it keeps. The entry shares
// the picture: the dropped one leaves it the view's own, filtered in place. The row "sheet
// kept" is the same with every step kept in the history, as a user's steps are: the newest
// entry shares the picture, so each step writes its result into a new block, a picture more,
// where "sheet gauss" finds the block the dropped entry freed. Its peer does the same job, a
// user's repeated filtering that keeps every step: each cv::GaussianBlur writes a new matrix
// and all of them are kept (into the one matrix it keeps, the peer would touch no fresh memory
// while ours takes a picture a step). Between steps a user looks at the result: after ours and
// before the peer's, the bench waits, untimed and at most ten seconds, for the spare picture
// block the program prepares meanwhile (platform::PrepareSpareBlock), so the peer never shares
// the machine with it. The row "kept rushed" is the same without that wait, steps back to back
// (there the spare's making may overlap the peer's step).
// The rows "sheet median", "sheet erode" and "sheet open" are the sheet's Median 3x3 (enhance
// page) and Erode and Open with the 3 x 3 cross (morphology page), each step dropped again as in
// "sheet gauss", against cv::medianBlur, cv::erode and cv::morphologyEx.
// The last column is the process's resident memory at the row's end, its kept steps (ours and
// the peer's) still held.
// The settings store lives in a folder of its own under /tmp for the run.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "image/packed_dib.h"
#include "pair_timing.h"
#include "platform/heap_tuning.h"
#include "random_picture.h"
#include "processing/enhance_filters.h"
#include "processing/filter_kernels.h"
#include "processing/filter_settings.h"
#include "processing/filter_sheet_model.h"
#include "processing/morphology.h"
#include "undo/undo_history.h"

namespace {

using lumavist::image::PackedDib;
namespace proc = lumavist::processing;

cv::Mat View(PackedDib& image, int channels) {
  return cv::Mat(bench::PictureHeight(), bench::PictureWidth(), CV_8UC(channels), image.Pixels(), image.Stride());
}

// Whether `name` is one of the comma-separated names in `list`.
bool Listed(const std::string& list, const std::string& name) {
  std::istringstream names(list);
  for (std::string one; std::getline(names, one, ',');)
    if (one == name) return true;
  return false;
}

// The process's resident memory in MB, from /proc/self/status; -1 when not found.
long ResidentMb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6) / 1024;
  return -1;
}

struct Row {
  const char* name;
  std::function<bool(PackedDib&)> ours;
  std::function<void(const cv::Mat&, cv::Mat&)> peer;
  bool idle = false;  // a user's pause before each pair
};

}  // namespace

int main() {
  std::vector<int> threads;
  {
    std::istringstream list(std::getenv("BENCH_THREADS") ? std::getenv("BENCH_THREADS") : "8");
    for (int t; list >> t;) threads.push_back(t);
  }
  platform::KeepLargeBlocksInHeap();  // as the program does at start
  const int pairs = std::getenv("BENCH_PAIRS") ? std::max(1, std::atoi(std::getenv("BENCH_PAIRS"))) : 9;
  const proc::KERNAL& gauss = *proc::BuiltInKernel(u"gauss 3x3");
  const proc::KERNAL& cross = *proc::BuiltInKernel(u"Cross 3x3");
  const cv::Mat crossElement = cv::getStructuringElement(cv::MORPH_CROSS, cv::Size(3, 3));
  // The sheet's stored settings, written before each step of a row.
  char registry[] = "/tmp/bench-filters-XXXXXX";
  if (!mkdtemp(registry)) return 1;
  setenv("VONDRA_HKCU_DIR", registry, 1);
  const std::string key = "SOFTWARE\\Bench\\Filters\\pddll";
  lumavist::undo::UndoHistories histories;
  int ownerTag = 0;
  const auto owner = reinterpret_cast<lumavist::undo::UndoOwner>(&ownerTag);
  // The sheet's step on page `page` with the stored values `values` (sub-key, name, value).
  using Stored = std::vector<std::tuple<const char*, const char*, int>>;
  const auto sheetStep = [&](PackedDib& p, bool keep, std::int32_t page, const Stored& values) {
    if (!histories.FindUndoList(owner)) {
      histories.CreateUndoHistory("bench", owner, {});
      histories.AddUndoEntry(owner, "open", &p, lumavist::undo::UndoEntryType::Image, 0);
    }
    // Written when they change, in a row's first, untimed, step: a user sets them once.
    if (static std::pair<std::int32_t, Stored> written; written != std::pair{page, values}) {
      const proc::FilterSettingsStore store(key);
      store.Write(proc::kShareData, "CurrentPage", page);
      for (const auto& [sub, name, value] : values) store.Write(sub, name, value);
      written = {page, values};
    }
    proc::CommandTarget target{histories, owner, p, {}, {}, {}};
    proc::FilterSheetModel sheet(proc::SheetTargetOf(target), key, registry);
    const bool done = sheet.ApplyPage(page);
    if (!keep) histories.DropNewestUndoEntry(owner);
    return done;
  };
  const Stored gaussValues{{proc::kEnhancePage, "FilterType", 2}, {proc::kEnhancePage, "StructType", 0}};
  const auto sheetGauss = [&](PackedDib& p, bool keep) { return sheetStep(p, keep, proc::kEnhancePageIndex, gaussValues); };
  // Median 3x3 on the enhance page; Erode and Open with the cross on the morphology page.
  const auto sheetMedian = [&](PackedDib& p) {
    return sheetStep(p, false, proc::kEnhancePageIndex, {{proc::kEnhancePage, "FilterType", 7}, {proc::kEnhancePage, "StructType", 0}});
  };
  const auto sheetMorphology = [&](PackedDib& p, int filterType) {
    return sheetStep(p, false, proc::kMorphologyPageIndex,
                     {{proc::kMorphologicalPage, "FilterType", filterType}, {proc::kMorphologicalPage, "StructTypeOne", 3}});
  };
  // The peer's kept steps: a new matrix each, all kept until the row ends.
  std::vector<cv::Mat> peerSteps;
  const auto keptPeer = [&](const cv::Mat& m, cv::Mat&) {
    peerSteps.emplace_back();
    cv::GaussianBlur(m, peerSteps.back(), cv::Size(3, 3), 0, 0);
  };
  const std::vector<Row> rows{
      {"sheet gauss", [&](PackedDib& p) { return sheetGauss(p, false); },
       [](const cv::Mat& m, cv::Mat& out) { cv::GaussianBlur(m, out, cv::Size(3, 3), 0, 0); }},
      {"sheet kept", [&](PackedDib& p) { return sheetGauss(p, true); }, keptPeer, true},
      {"kept rushed", [&](PackedDib& p) { return sheetGauss(p, true); }, keptPeer},
      {"gauss 3x3", [&](PackedDib& p) { return proc::DibConvolve(p, gauss, 1, 10) == 1; },
       [](const cv::Mat& m, cv::Mat& out) { cv::GaussianBlur(m, out, cv::Size(3, 3), 0, 0); }},
      {"median 3x3", [](PackedDib& p) { return proc::DibRankFilter(p, 3, 1, 50) == 1; },
       [](const cv::Mat& m, cv::Mat& out) { cv::medianBlur(m, out, 3); }},
      {"erode cross", [&](PackedDib& p) {
         return (p.Header().biBitCount == 8 ? proc::DibErode8 : proc::DibErode24)(p, cross.offsets, cross.count, 1) == 1;
       },
       [&](const cv::Mat& m, cv::Mat& out) { cv::erode(m, out, crossElement); }},
      {"open cross", [&](PackedDib& p) {
         return (p.Header().biBitCount == 8 ? proc::DibOpen8 : proc::DibOpen24)(p, cross, 1) == 1;
       },
       [&](const cv::Mat& m, cv::Mat& out) { cv::morphologyEx(m, out, cv::MORPH_OPEN, crossElement); }},
      {"sheet median", sheetMedian, [](const cv::Mat& m, cv::Mat& out) { cv::medianBlur(m, out, 3); }},
      {"sheet erode", [&](PackedDib& p) { return sheetMorphology(p, 0); },
       [&](const cv::Mat& m, cv::Mat& out) { cv::erode(m, out, crossElement); }},
      {"sheet open", [&](PackedDib& p) { return sheetMorphology(p, 2); },
       [&](const cv::Mat& m, cv::Mat& out) { cv::morphologyEx(m, out, cv::MORPH_OPEN, crossElement); }},
  };
  std::printf("%-12s %4s %7s %10s %10s %8s   %-16s %s\n", "filter", "bits", "threads", "ours ms", "peer ms", "ratio",
              "load average", "rss MB");
  for (const int t : threads) {
    cv::setNumThreads(t);
    for (const std::uint16_t bits : {std::uint16_t{24}, std::uint16_t{8}}) {
      if (const char* only = std::getenv("BENCH_BITS"); only && !Listed(only, std::to_string(bits))) continue;
      const int channels = bits / 8;
      PackedDib ours = bench::RandomPicture(bits), theirs = bench::RandomPicture(bits);
      histories.DeleteUndoHistory(owner);
      const cv::Mat source = View(theirs, channels);
      cv::Mat out(source.size(), source.type());
      for (const Row& row : rows) {
        if (const char* only = std::getenv("BENCH_ONLY"); only && !Listed(only, row.name)) continue;
        const char* side = std::getenv("BENCH_SIDE");
        if (side) {
          for (int i = 0; i < pairs; ++i) {
            if (std::string(side) == "ours") row.ours(ours);
            else row.peer(source, out);
            if (row.idle) platform::WaitForSpareBlock(std::chrono::seconds(10));
          }
          continue;
        }
        std::vector<double> oursMs, peerMs, ratios;
        // One pair first, untimed: scratch and the pool's threads exist before the timing.
        row.ours(ours);
        if (row.idle) platform::WaitForSpareBlock(std::chrono::seconds(10));
        row.peer(source, out);
        for (int i = 0; i < pairs; ++i) {
          oursMs.push_back(bench::Ms([&] { return row.ours(ours); }, "the filter failed"));
          if (row.idle) platform::WaitForSpareBlock(std::chrono::seconds(10));
          peerMs.push_back(bench::Ms(
              [&] {
                row.peer(source, out);
                return true;
              },
              "the peer failed"));
          ratios.push_back(oursMs.back() / peerMs.back());
        }
        std::printf("%-12s %4d %7d %10.2f %10.2f %8.2f   %-16s %ld\n", row.name, bits, t, bench::Median(oursMs),
                    bench::Median(peerMs), bench::Median(ratios), bench::LoadAverage().c_str(), ResidentMb());
        histories.DeleteUndoHistory(owner);  // the kept steps go before the next row
        peerSteps.clear();
      }
    }
  }
  std::filesystem::remove_all(registry);
  return 0;
}
