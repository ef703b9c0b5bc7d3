#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace meshprobe {

// A function of a double with the values of the arguments it saw last remembered by their bits:
// a structured mesh repeats a few hundred angles and volumes millions of times (the 100³ box of
// meshgen, 228 distinct cosines among 23 million arc cosines of angles near a bin's edge, 73
// distinct volumes among 6 million), and a remembered value is the very one that the function
// gave for the same bits, so results do not change. Each thread of work keeps its own.
template <double (*Function)(double)>
class RememberedValues {
 public:
  RememberedValues() { slots_.fill({bitsOf(0.0), Function(0.0)}); }

  double operator()(double argument) {
    const std::uint64_t bits = bitsOf(argument);
    Slot& slot = slots_[(bits * kMix) >> (64 - kSlotBits)];
    if (slot.bits != bits) slot = {bits, Function(argument)};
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
  // Neighbouring arguments differ in their low bits; the multiplication carries them into the
  // top bits that pick the slot.
  static constexpr int kSlotBits = 9;
  static constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15u;
  std::array<Slot, std::size_t{1} << kSlotBits> slots_;
};

// The bins of a few angles near bins' edges, remembered by the bits of the angles' cosines: the
// bins of a face's three angles or of a tetrahedron's six dihedral angles are a function of
// their cosines alone, so that a structured mesh, which repeats its few shapes of faces and
// tetrahedra, bins them once per shape and not once per element, arc cosines included.
template <std::size_t Count>
class RememberedBins {
 public:
  using Cosines = std::array<double, Count>;
  using Bins = std::array<std::int8_t, Count>;

  // The bins of `cosines` if they are remembered, else null.
  const Bins* find(const Cosines& cosines) const {
    const Key key = keyOf(cosines);
    const Slot& slot = slots_[slotOf(key)];
    return slot.filled && slot.key == key ? &slot.bins : nullptr;
  }
  void remember(const Cosines& cosines, const Bins& bins) {
    const Key key = keyOf(cosines);
    slots_[slotOf(key)] = {key, bins, true};
  }

 private:
  using Key = std::array<std::uint64_t, Count>;
  struct Slot {
    Key key;
    Bins bins;
    bool filled;
  };
  static Key keyOf(const Cosines& cosines) {
    Key key;
    std::memcpy(key.data(), cosines.data(), sizeof key);
    return key;
  }
  static std::size_t slotOf(const Key& key) {
    std::uint64_t mixed = 0;
    for (const std::uint64_t bits : key) mixed = (mixed ^ bits) * kMix;
    return mixed >> (64 - kSlotBits);
  }

  static constexpr int kSlotBits = 8;
  static constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15u;
  std::array<Slot, std::size_t{1} << kSlotBits> slots_{};
};

inline double arcCosine(double cosine) {
  return std::acos(cosine);
}
inline double cubeRoot(double value) {
  return std::cbrt(value);
}

using ArcCosines = RememberedValues<arcCosine>;
using CubeRoots = RememberedValues<cubeRoot>;

}  // namespace meshprobe
