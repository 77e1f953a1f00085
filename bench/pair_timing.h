// Timing of one job of an interleaved pair (ours, then the peer's) and the median of the
// pairs, for the benches that run each side in turn.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace bench {

// Milliseconds the job took; a job that fails ends the bench with `failure` on stderr.
inline double Ms(const std::function<bool()>& job, const char* failure) {
  const auto start = std::chrono::steady_clock::now();
  if (!job()) {
    std::fprintf(stderr, "%s\n", failure);
    std::exit(1);
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// A written file's bytes, to tell whether two writers made the same file.
inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace bench
