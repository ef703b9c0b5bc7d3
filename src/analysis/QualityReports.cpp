/*
 * Renders a MeshQuality as indented JSON or as plain text, each ending in a newline. Both forms
 * walk the data in the same order: element count, edge lengths, measures, tetgen statistics, worst
 * elements. Each has its own helpers for numbers, histograms and statistics, because values that
 * are not finite are written differently. The ordered JSON type keeps keys as inserted, so the
 * order of assignments is the order of the output.
 */
#include <cmath>
#include <nlohmann/json.hpp>

#include "formats/TextOutput.h"
#include "meshprobe/Quality.h"

namespace meshprobe {

namespace {

using Json = nlohmann::ordered_json;

// NaN (nothing measured) and infinity (a bin without bound) have no JSON number: null.
Json number(double value) {
  return std::isfinite(value) ? Json(value) : Json(nullptr);
}

Json histogramJson(const Histogram& histogram) {
  Json edges = Json::array();
  for (const double edge : histogram.edges) edges.push_back(number(edge));
  // Each inner brace is a pair led by a string, which makes the library build an object and not
  // nested arrays.
  return {{"edges", std::move(edges)}, {"counts", histogram.counts}};
}

Json statisticJson(const TetGenStatistic& statistic) {
  return {{"min", number(statistic.min)},
          {"max", number(statistic.max)},
          {"histogram", histogramJson(statistic.histogram)}};
}

// Unlike the JSON, the text tells the two apart: NaN reads "none", while infinity of either sign
// leaves an empty place in the bin's interval.
std::string text(double value) {
  return std::isnan(value) ? "none" : std::isinf(value) ? "" : numberText(value);
}

void histogramText(std::string& out, const Histogram& histogram, const char* indent) {
  // Needs one edge more than there are counts, since each bin reads edges[bin + 1]. Three edges
  // and two counts give two lines, the first closed by ")" and the last by "]".
  for (std::size_t bin = 0; bin < histogram.counts.size(); ++bin) {
    const bool last = bin + 1 == histogram.counts.size();
    out += indent;
    out += "[" + text(histogram.edges[bin]) + ", " + text(histogram.edges[bin + 1]);
    out += (last ? "]: " : "): ") + std::to_string(histogram.counts[bin]) + "\n";
  }
}

void statisticText(std::string& out, const char* label, const TetGenStatistic& statistic) {
  out += "  ";
  out += label;
  out += ": smallest " + text(statistic.min) + ", largest " + text(statistic.max) + "\n";
  histogramText(out, statistic.histogram, "    ");
}

}  // namespace

std::string qualityJson(const MeshQuality& quality) {
  Json json;
  json["elements"] = quality.elements;
  json["edge_length"] = {{"min", number(quality.shortestEdge)},
                         {"max", number(quality.longestEdge)}};
  Json measures = Json::object();
  for (const QualityMeasure& measure : quality.measures) {
    // Keyed by name: a second measure of the same name would replace the first.
    measures[measure.name] = {{"min", number(measure.min)},
                              {"max", number(measure.max)},
                              {"mean", number(measure.mean)},
                              {"histogram", histogramJson(measure.histogram)}};
  }
  json["measures"] = std::move(measures);
  json["tetgen"] = {{"aspect_ratio", statisticJson(quality.tetgen.aspectRatio)},
                    {"dihedral_angle", statisticJson(quality.tetgen.dihedralAngle)},
                    {"face_angle", statisticJson(quality.tetgen.faceAngle)}};
  Json worst = Json::array();
  for (const WorstElement& element : quality.worst) {
    worst.push_back({{"element", element.element},
                     {"material", element.material},
                     {"measure", element.measure},
                     {"value", number(element.value)}});
  }
  json["worst"] = std::move(worst);
  return json.dump(2) + "\n";
}

std::string qualityText(const MeshQuality& quality) {
  std::string out = "elements: " + std::to_string(quality.elements) + "\n";
  out += "edge length: shortest " + text(quality.shortestEdge) + ", longest " +
         text(quality.longestEdge) + "\n";
  for (const QualityMeasure& measure : quality.measures) {
    out += measure.name + ": min " + text(measure.min) + ", max " + text(measure.max) + ", mean " +
           text(measure.mean) + " (" + std::to_string(measure.defined) + " elements)\n";
    // A measure defined for no element keeps its summary line but lists no bins; the JSON writes
    // the histogram regardless.
    if (measure.defined > 0) histogramText(out, measure.histogram, "  ");
  }
  out += "tetgen:\n";
  statisticText(out, "aspect ratio", quality.tetgen.aspectRatio);
  statisticText(out, "dihedral angle", quality.tetgen.dihedralAngle);
  statisticText(out, "face angle", quality.tetgen.faceAngle);
  if (!quality.worst.empty()) out += "worst:\n";
  for (const WorstElement& element : quality.worst) {
    out += "  " + element.measure + ": element " + std::to_string(element.element) + " (material " +
           std::to_string(element.material) + ") " + text(element.value) + "\n";
  }
  return out;
}

}  // namespace meshprobe
