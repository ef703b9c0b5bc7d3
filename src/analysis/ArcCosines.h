#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace meshprobe {

// std::acos with the values of the arguments it saw last remembered by their bits: a structured
// mesh repeats a few hundred angles millions of times (the 100³ box of meshgen, 228 distinct
// cosines among 23 million arc cosines of angles near a bin's edge), and a remembered value is
// the very one that std::acos gave for the same bits, so results do not change. Each thread of
// work keeps its own.
class ArcCosines {
 public:
  ArcCosines() { slots_.fill({bitsOf(0.0), std::acos(0.0)}); }

  double operator()(double cosine) {
    const std::uint64_t bits = bitsOf(cosine);
    Slot& slot = slots_[(bits * kMix) >> (64 - kSlotBits)];
    if (slot.bits != bits) slot = {bits, std::acos(cosine)};
    return slot.value;
  }

 private:
  static std::uint64_t bitsOf(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
  }

  struct Slot {
    std::uint64_t bits;
    double value;
  };
  // Neighbouring cosines differ in their low bits; the multiplication carries them into the top
  // bits that pick the slot.
  static constexpr int kSlotBits = 9;
  static constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15u;
  std::array<Slot, std::size_t{1} << kSlotBits> slots_;
};

}  // namespace meshprobe
