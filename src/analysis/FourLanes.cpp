// Built with AVX2 (and without FMA, so that no product and sum fuse): the only unit that is. It
// must compile no function that another unit compiles too, or the linker could keep this unit's
// copy for all, and a processor without AVX2 would meet its instructions. So it instantiates
// the measures for four lanes only, whose functions no other unit has, and calls nothing else
// but compiler intrinsics (tests/avx2_functions.sh checks the built code).
#include "analysis/FourLanes.h"

#if !defined(__AVX2__)
#include <stdexcept>
#endif

#if defined(MESHPROBE_FOUR_LANES) && !defined(__AVX2__)
#error "FourLanes.cpp is built with -mavx2 wherever MESHPROBE_FOUR_LANES is set"
#endif

namespace meshprobe::fourlanes {

#if defined(__AVX2__)

void measure(const geometry::Point* const (&asItStands)[4],
             const geometry::Point* const (&tetgen)[4], shape::ShapeParts<double> (&shapes)[4],
             tetgen::Figures<double> (&figures)[4]) {
  using lanes::FourLanes;
  lanes::Corners<FourLanes> corners;
  lanes::load(asItStands, corners);
  const shape::ShapeParts<FourLanes> parts = shape::partsOf<FourLanes>(corners);
  lanes::load(tetgen, corners);
  const tetgen::Figures<FourLanes> counted = tetgen::figuresOf<FourLanes>(corners);
  for (int k = 0; k < 4; ++k) {
    shapes[k] = shape::partsOfLane(parts, k);
    figures[k] = tetgen::figuresOfLane(counted, k);
  }
}

void shapes(const geometry::Point* const (&asItStands)[4], shape::ShapeParts<double> (&shapes)[4]) {
  using lanes::FourLanes;
  lanes::Corners<FourLanes> corners;
  lanes::load(asItStands, corners);
  const shape::ShapeParts<FourLanes> parts = shape::partsOf<FourLanes>(corners);
  for (int k = 0; k < 4; ++k) shapes[k] = shape::partsOfLane(parts, k);
}

#else

// Elsewhere available() is false and nothing calls these; they are here for the linker.
void measure(const geometry::Point* const (&)[4], const geometry::Point* const (&)[4],
             shape::ShapeParts<double> (&)[4], tetgen::Figures<double> (&)[4]) {
  throw std::logic_error("quality: four lanes are not built for this processor");
}
void shapes(const geometry::Point* const (&)[4], shape::ShapeParts<double> (&)[4]) {
  throw std::logic_error("quality: four lanes are not built for this processor");
}

#endif

}  // namespace meshprobe::fourlanes
