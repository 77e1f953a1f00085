// Image > Rotate 90 on a 20-megapixel picture (5472 x 3648, 24 and 8 bits) beside cv::rotate
// doing the same quarter turn: the kernel alone (it makes the turned block), and the whole menu
// command with its undo entry, the way the Image menu runs it. Interleaved pairs (ours, then
// the peer), the median of the pairs' ratios. The peer writes into a matrix it keeps.
//
// Env BENCH_PAIRS pairs per row, default 9; BENCH_KERNELS_SMALL=1 a 640 x 480 picture.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "image/packed_dib.h"
#include "pair_timing.h"
#include "platform/heap_tuning.h"
#include "random_picture.h"
#include "processing/image_commands.h"
#include "processing/image_kernels.h"
#include "undo/undo_history.h"

namespace {

using lumavist::image::PackedDib;
namespace proc = lumavist::processing;

}  // namespace

int main() {
  platform::KeepLargeBlocksInHeap();  // as the program does at start
  const int pairs = std::getenv("BENCH_PAIRS") ? std::max(1, std::atoi(std::getenv("BENCH_PAIRS"))) : 9;
  std::printf("%-8s %4s %10s %10s %8s   %s\n", "what", "bits", "ours ms", "peer ms", "ratio", "load average");
  for (const std::uint16_t bits : {std::uint16_t{24}, std::uint16_t{8}}) {
    PackedDib source = bench::RandomPicture(bits);
    const int type = bits == 24 ? CV_8UC3 : CV_8UC1;
    const cv::Mat peerSource(bench::PictureHeight(), bench::PictureWidth(), type, source.Pixels(), source.Stride());
    cv::Mat peerOut;
    cv::rotate(peerSource, peerOut, cv::ROTATE_90_CLOCKWISE);
    const auto peer = [&] {
      cv::rotate(peerSource, peerOut, cv::ROTATE_90_CLOCKWISE);
      return true;
    };
    for (const bool command : {false, true}) {
      PackedDib image = PackedDib::CopyOf(source.data(), source.size());
      lumavist::undo::UndoHistories histories;
      int key = 0;
      auto owner = reinterpret_cast<lumavist::undo::UndoOwner>(&key);
      histories.CreateUndoHistory("bench", owner, {});
      histories.AddUndoEntry(owner, "open", &image, lumavist::undo::UndoEntryType::Image, 0);
      proc::CommandTarget target{histories, owner, image, {}, {}, {}};
      const proc::ImageCommand& turn = *proc::FindImageCommand(proc::kCmdRotate90);
      const auto ours = [&] {
        if (!command) return proc::DibRotate(image, 90, 3);
        const bool done = proc::RunKernelCommand(target, turn, "rotate", proc::DirectKernel(proc::kCmdRotate90, ""));
        histories.DropNewestUndoEntry(owner);  // the history stays at two entries
        return done;
      };
      ours();
      std::vector<double> oursMs, peerMs, ratios;
      for (int i = 0; i < pairs; ++i) {
        oursMs.push_back(bench::Ms(ours, "the turn failed"));
        peerMs.push_back(bench::Ms(peer, "the peer failed"));
        ratios.push_back(oursMs.back() / peerMs.back());
      }
      std::printf("%-8s %4d %10.2f %10.2f %8.2f   %s\n", command ? "command" : "kernel", bits, bench::Median(oursMs),
                  bench::Median(peerMs), bench::Median(ratios), bench::LoadAverage().c_str());
    }
  }
  return 0;
}
