// standalone_driver.cpp - runs a fuzz target without libFuzzer.
//
// Arguments: seed files or folders of seed files, and --mutations=N. Every seed is passed to the
// target as it is, then N inputs are made from the seeds by a fixed pseudo-random sequence of
// byte flips, insertions, deletions, truncations and splices, so that a run is repeatable. A crash,
// a sanitizer report or a hang is the failure; the driver itself only prints a summary.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

void AddSeedFile(const std::filesystem::path& path, std::vector<Bytes>& seeds) {
  std::ifstream in(path, std::ios::binary);
  seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Rng {
  uint64_t state = 0x9E3779B97F4A7C15ull;
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<uint32_t>(state >> 11);
  }
  size_t Below(size_t n) { return n == 0 ? 0 : Next() % n; }
};

Bytes Mutate(const std::vector<Bytes>& seeds, Rng& rng) {
  Bytes b = seeds[rng.Below(seeds.size())];
  int edits = 1 + static_cast<int>(rng.Below(8));
  for (int e = 0; e < edits; ++e) {
    switch (rng.Below(7)) {
      case 0:  // flip a bit
        if (!b.empty()) b[rng.Below(b.size())] ^= static_cast<uint8_t>(1u << rng.Below(8));
        break;
      case 1:  // set a byte to an interesting value
        if (!b.empty()) {
          static const uint8_t kValues[] = {0, 1, 0x7f, 0x80, 0xff, '0', '9', '-', '.', ' ', '\n', ';', '{', '}', ','};
          b[rng.Below(b.size())] = kValues[rng.Below(sizeof kValues)];
        }
        break;
      case 2:  // insert random bytes
        for (size_t n = 1 + rng.Below(4), p = rng.Below(b.size() + 1); n > 0; --n)
          b.insert(b.begin() + static_cast<long>(p), static_cast<uint8_t>(rng.Next()));
        break;
      case 3:  // delete a run
        if (!b.empty()) {
          size_t p = rng.Below(b.size());
          size_t n = 1 + rng.Below(std::min<size_t>(16, b.size() - p));
          b.erase(b.begin() + static_cast<long>(p), b.begin() + static_cast<long>(p + n));
        }
        break;
      case 4:  // truncate
        b.resize(rng.Below(b.size() + 1));
        break;
      case 5: {  // splice with another seed
        const Bytes& o = seeds[rng.Below(seeds.size())];
        if (!o.empty()) {
          size_t from = rng.Below(o.size());
          b.resize(rng.Below(b.size() + 1));
          b.insert(b.end(), o.begin() + static_cast<long>(from), o.end());
        }
        break;
      }
      case 6:  // overwrite four bytes with a large or negative 32-bit value
        if (b.size() >= 4) {
          static const uint32_t kWords[] = {0xffffffffu, 0x7fffffffu, 0x80000000u, 0x10000u, 0xffffu};
          uint32_t w = kWords[rng.Below(5)];
          std::memcpy(&b[rng.Below(b.size() - 3)], &w, 4);
        }
        break;
    }
  }
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  long mutations = 0;
  std::vector<Bytes> seeds;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--mutations=", 0) == 0) {
      mutations = std::strtol(arg.c_str() + 12, nullptr, 10);
      continue;
    }
    std::filesystem::path p(arg);
    if (std::filesystem::is_directory(p)) {
      std::vector<std::filesystem::path> files;
      for (const auto& entry : std::filesystem::directory_iterator(p))
        if (entry.is_regular_file()) files.push_back(entry.path());
      std::sort(files.begin(), files.end());
      for (const auto& f : files) AddSeedFile(f, seeds);
    } else if (std::filesystem::is_regular_file(p)) {
      AddSeedFile(p, seeds);
    } else {
      std::fprintf(stderr, "fuzz driver: no such seed file or folder: %s\n", arg.c_str());
      return 2;
    }
  }
  if (seeds.empty()) seeds.emplace_back();
  for (const Bytes& s : seeds) LLVMFuzzerTestOneInput(s.data(), s.size());
  Rng rng;
  for (long i = 0; i < mutations; ++i) {
    Bytes b = Mutate(seeds, rng);
    LLVMFuzzerTestOneInput(b.data(), b.size());
  }
  std::printf("fuzz driver: %zu seeds and %ld mutations ran without a fault\n", seeds.size(), mutations);
  return 0;
}
