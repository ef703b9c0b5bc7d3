#pragma once

#include "analysis/ShapeParts.h"
#include "analysis/TetGenFigures.h"
#include "mesh/ElementGeometry.h"

// quality's arithmetic of four tetrahedra at once, in the AVX2 lanes of processors that have
// them. The library is built for every x86-64 processor: the unit that measures in four lanes
// alone is built for AVX2, and it runs only where available() finds that the processor has it.
namespace meshprobe::fourlanes {

// Whether measure() may run: the library was built with it, the processor has AVX2, and the
// environment does not turn it off (MESHPROBE_AVX2=0 measures two at a time, as a processor
// without AVX2 does, which lets the two ways be compared on one machine).
bool available();

// The shape's parts and TetGen's figures of four tetrahedra, each the very values that one
// tetrahedron alone gets: asItStands[k] points to the four corners of one in the element's
// order, tetgen[k] to them in TetGen's order.
void measure(const geometry::Point* const (&asItStands)[4],
             const geometry::Point* const (&tetgen)[4], shape::ShapeParts<double> (&shapes)[4],
             tetgen::Figures<double> (&figures)[4]);

// The shape's parts alone of four tetrahedra, as measure() gives them.
void shapes(const geometry::Point* const (&asItStands)[4], shape::ShapeParts<double> (&shapes)[4]);

}  // namespace meshprobe::fourlanes
