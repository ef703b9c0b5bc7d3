/*
 * Turns the results of an inspection, a MeshInfo or a MeshCheck, into reports, each as JSON and as
 * lines of text. The JSON functions fill an ordered object and end in dumped(); the text functions
 * append to one string through line(), which escapes what it writes. The counts of a check come
 * from two tables that both forms walk, so an entry added to a table shows up in both. Nothing is
 * measured here and the inputs are only read.
 */
#include <cmath>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "formats/TextOutput.h"
#include "meshprobe/CellKinds.h"
#include "meshprobe/HeldCells.h"
#include "meshprobe/Inspection.h"
#include "meshprobe/ShownText.h"

namespace meshprobe {

namespace {

// Keys in the order the reports list them.
using Json = nlohmann::ordered_json;

// JSON has no infinite number, and null stands for "nothing measured": a volume or an area that
// overflows a double (of finite coordinates near its limit) is given as the text "inf".
Json measure(double value) {
  // The JSON library would by itself write a number that is not finite as null, which a reader
  // would take for nothing measured. A NaN goes out as text too.
  return std::isfinite(value) ? Json(value) : Json(numberText(value));
}

// Null only where the value is absent; a present one goes through measure(), so that an infinite
// one still differs from a missing one.
Json optionalNumber(const std::optional<double>& value) {
  return value ? measure(*value) : Json(nullptr);
}

// Names come from the files as bytes: text that is not UTF-8 is shown with replacement
// characters rather than refused.
std::string dumped(const Json& json) {
  return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

Json textOrNull(const std::string& text) {
  return text.empty() ? Json(nullptr) : Json(text);
}

std::string pointText(const std::array<double, 3>& point) {
  return numberText(point[0]) + " " + numberText(point[1]) + " " + numberText(point[2]);
}

std::string optionalText(const std::optional<double>& value) {
  return value ? numberText(*value) : "none";
}

// A negative width marks a table whose records differ in length; 4 gives "4".
std::string widthText(std::int32_t width) {
  return width < 0 ? "differs between records" : std::to_string(width);
}

// " (21,720 tetrahedra and 12,308 prisms)": the kinds of a table, unless all its records are
// of the one kind `usual` (or it has none).
std::string kindsText(const MeshInfo& info, int dimension, const std::string& usual) {
  // Tallies whose name cellKindFromName() does not know cannot go to describeCounts(), which takes
  // kinds; their records are summed in `other` so that they still show.
  std::vector<CellCount> counts;
  std::int64_t other = 0;
  for (const MeshInfo::CellTally& tally : info.cells) {
    if (tally.dimension != dimension) continue;
    if (const std::optional<CellKind> kind = cellKindFromName(tally.kind))
      counts.push_back({*kind, tally.count});
    else
      other += tally.count;
  }
  if (counts.empty() && other == 0) return "";
  // Only the exact name counts as usual: a table of a single quadratic kind still has its kind
  // shown, and so does one that mixes the usual kind with records of no kind.
  if (other == 0 && counts.size() == 1 && cellKind(counts.front().kind).name == usual) return "";
  std::string text = " (" + describeCounts(counts);
  if (other > 0) text += (counts.empty() ? "" : ", ") + groupedDigits(other) + " of no kind";
  return text + ")";
}

// Names and paths come from files and command lines: their control bytes are shown as \xNN.
void line(std::string& text, const std::string& label, const std::string& value) {
  // The label is escaped like the value because some labels are built from data, as "skipped " and
  // a kind are. An unescaped line break in either would split the entry in two.
  text += shownText(label);
  text += ": ";
  text += shownText(value);
  text += '\n';
}

}  // namespace

// Writes every key whatever the mesh holds: what is absent becomes null, an empty array or an
// empty object, so a reader need not test for keys. The two widths are given as raw numbers, so a
// negative one stays negative here where the text puts it in words.
std::string infoJson(const MeshInfo& info) {
  Json json;
  json["file"] = textOrNull(info.file);
  json["format"] = textOrNull(info.format);
  json["nodes"] = info.nodes;
  json["elements"] = info.elements;
  json["boundary_elements"] = info.boundaryElements;
  json["nodes_per_element"] = info.nodesPerElement;
  json["nodes_per_boundary_element"] = info.nodesPerBoundaryElement;
  json["bounding_box"] = info.boundingBox
                             ? Json{{"min", info.boundingBox->min}, {"max", info.boundingBox->max}}
                             : Json(nullptr);
  // Set before the loop, so that a mesh without materials gives [] and not a missing key.
  json["materials"] = Json::array();
  for (const MaterialSummary& material : info.materials) {
    // The library makes an object of a list of pairs that each begin with a string, so the outer
    // braces append one object, not an array of pairs.
    json["materials"].push_back({{"id", material.id},
                                 {"elements", material.elements},
                                 {"volume", measure(material.volume)}});
  }
  json["borders"] = Json::array();
  for (const BorderSummary& border : info.borders) {
    json["borders"].push_back({{"id", border.id},
                               {"boundary_elements", border.boundaryElements},
                               {"nodes", border.nodes},
                               {"area", measure(border.area)}});
  }
  json["volume"] = {
      {"total", measure(info.totalVolume)},    {"min", optionalNumber(info.minVolume)},
      {"max", optionalNumber(info.maxVolume)}, {"positive", info.positiveElements},
      {"inverted", info.invertedElements},     {"zero", info.zeroVolumes}};
  json["flat_elements"] = info.flatElements;
  json["elements_repeating_a_node"] = info.elementsRepeatingANode;
  json["unused_nodes"] = info.unusedNodes;
  json["physical_names"] = Json::array();
  for (const PhysicalName& name : info.physicalNames) {
    json["physical_names"].push_back(
        {{"dimension", name.dimension}, {"tag", name.tag}, {"name", name.name}});
  }
  // Keyed by the kind's name: a second tally of the same name would replace the first, not add to
  // it.
  json["cells"] = Json::object();
  for (const MeshInfo::CellTally& tally : info.cells)
    json["cells"][tally.kind] = {{"dimension", tally.dimension}, {"count", tally.count}};
  json["skipped_cells"] = Json::object();
  for (const auto& [kind, count] : info.skippedCells) json["skipped_cells"][kind] = count;
  return dumped(json);
}

namespace {

// How the volumes were measured, where the mesh has cells other than tetrahedra: not split into
// tetrahedra but exactly, as the solid that the corners make (a quadrangular face the bilinear
// surface through its corners); a quadratic cell by its corners, which its curved edges leave.
std::string volumeMethodText(const MeshInfo& info) {
  // A quadratic tetrahedron sets `quadratic` but not `otherShapes`, as its linear kind is the
  // tetrahedron. So a mesh of those alone gets no remark, while linear hexahedra beside them get
  // the longer one.
  bool otherShapes = false;
  bool quadratic = false;
  for (const MeshInfo::CellTally& tally : info.cells) {
    if (tally.dimension != 3 || tally.count == 0) continue;
    const std::optional<CellKind> kind = cellKindFromName(tally.kind);
    if (!kind) continue;
    otherShapes = otherShapes || cellKind(*kind).linear != CellKind::Tetrahedron;
    quadratic = quadratic || cellKind(*kind).order == 2;
  }
  if (!otherShapes) return "";
  return quadratic ? " (exact; a quadratic cell is measured by its corners)" : " (exact)";
}

}  // namespace

// Leaves out lines that would say nothing, where infoJson() keeps the key: an empty file or
// format, lines and vertices that do not occur, and a zero count of elements repeating a node.
std::string infoText(const MeshInfo& info) {
  std::string text;
  if (!info.file.empty()) line(text, "file", info.file);
  if (!info.format.empty()) line(text, "format", info.format);
  line(text, "nodes", groupedDigits(info.nodes));
  line(text, "elements", groupedDigits(info.elements) + kindsText(info, 3, "tetrahedron"));
  line(text, "boundary elements",
       groupedDigits(info.boundaryElements) + kindsText(info, 2, "triangle"));
  struct LowerCells {
    int dimension;
    const char* label;
    const char* usual;
  };
  // The first element spells out LowerCells because the list's type is deduced from it; the bare
  // braces of the second rely on that.
  for (const LowerCells& cells : {LowerCells{1, "lines", "line"}, {0, "vertices", "vertex"}}) {
    // Summed over all kinds of the dimension first, as the line is written only for a total above
    // zero.
    std::int64_t count = 0;
    for (const MeshInfo::CellTally& tally : info.cells)
      if (tally.dimension == cells.dimension) count += tally.count;
    if (count > 0)
      line(text, cells.label, groupedDigits(count) + kindsText(info, cells.dimension, cells.usual));
  }
  line(text, "nodes per element", widthText(info.nodesPerElement));
  line(text, "nodes per boundary element", widthText(info.nodesPerBoundaryElement));
  line(text, "bounding box",
       info.boundingBox
           ? pointText(info.boundingBox->min) + " to " + pointText(info.boundingBox->max)
           : "none");
  // Counts have their digits grouped; ids and tags are names, written as a query takes them.
  for (const MaterialSummary& material : info.materials) {
    line(text, "material " + std::to_string(material.id),
         groupedDigits(material.elements) + " elements, volume " + numberText(material.volume));
  }
  for (const BorderSummary& border : info.borders) {
    line(text, "border " + std::to_string(border.id),
         groupedDigits(border.boundaryElements) + " boundary elements, " +
             groupedDigits(border.nodes) + " nodes, area " + numberText(border.area));
  }
  line(text, "volume",
       "total " + numberText(info.totalVolume) + ", smallest " + optionalText(info.minVolume) +
           ", largest " + optionalText(info.maxVolume) + volumeMethodText(info));
  line(text, "positive elements", groupedDigits(info.positiveElements));
  line(text, "inverted elements", groupedDigits(info.invertedElements));
  line(text, "zero volumes", groupedDigits(info.zeroVolumes));
  line(text, "flat elements", groupedDigits(info.flatElements));
  if (info.elementsRepeatingANode > 0)
    line(text, "elements repeating a node", groupedDigits(info.elementsRepeatingANode));
  line(text, "unused nodes", groupedDigits(info.unusedNodes));
  for (const PhysicalName& name : info.physicalNames) {
    line(text, "physical name",
         "dimension " + std::to_string(name.dimension) + ", tag " + std::to_string(name.tag) +
             ", \"" + name.name + "\"");
  }
  for (const auto& [kind, count] : info.skippedCells) {
    line(text, "skipped " + kind + " cells", groupedDigits(count));
  }
  return text;
}

namespace {

// The counts of a check, with their JSON keys and text labels: the reports list them in this
// order.
struct CheckCount {
  const char* key;
  const char* label;
  // A pointer to a member, not a value: one constant table serves whichever MeshCheck is being
  // reported.
  std::int64_t MeshCheck::*count;
};

// These are the counts that MeshCheck::faults() adds up, apart from the empty mesh. A fault added
// to only one of the two places would make the listed lines disagree with the total.
const CheckCount kFaults[] = {
    {"overshared_faces", "faces shared by more than two elements", &MeshCheck::oversharedFaces},
    {"undefined_node_ids", "records naming an undefined node", &MeshCheck::undefinedNodeIds},
    {"repeated_node_ids", "records repeating a node id", &MeshCheck::repeatedNodeIds},
    {"too_few_node_ids", "records with too few node ids", &MeshCheck::tooFewNodeIds},
    {"duplicate_elements", "duplicate elements", &MeshCheck::duplicateElements},
    {"zero_volume_elements", "elements of zero volume", &MeshCheck::zeroVolumeElements},
    {"inverted_elements", "inverted elements", &MeshCheck::invertedElements},
    {"boundary_elements_on_no_face", "boundary elements on no face of an element",
     &MeshCheck::boundaryElementsOnNoFace},
    {"nonconforming_faces", "quadrangles split by the triangles of other elements",
     &MeshCheck::nonconformingFaces},
    {"mismatched_midpoints", "edges whose midpoint differs between elements",
     &MeshCheck::mismatchedMidpoints},
    {"misplaced_midpoints", "midpoints not finite or off their edge",
     &MeshCheck::misplacedMidpoints},
};

// Likewise the terms of MeshCheck::notes(), which make a mesh invalid only when the check is
// strict.
const CheckCount kNotes[] = {
    {"uncovered_open_faces", "open faces without a boundary element",
     &MeshCheck::uncoveredOpenFaces},
    {"interface_faces", "interface faces (boundary elements between two materials)",
     &MeshCheck::interfaceFaces},
    {"interior_boundary_elements", "boundary elements inside one material",
     &MeshCheck::interiorBoundaryElements},
    {"unused_nodes", "unused nodes", &MeshCheck::unusedNodes},
};

// Of 3 positive and 9 negative elements it gives "mixed (3 positive, 9 negative)". The rule is
// named because it changes which ones count as inverted: the 9 negative ones with it, the fewer 3
// without.
std::string orientationText(const MeshCheck& check) {
  return check.orientation() + " (" + std::to_string(check.positiveElements) + " positive, " +
         std::to_string(check.negativeElements) + " negative" +
         (check.rightHandRule ? ", by the right-hand rule)" : ")");
}

}  // namespace

std::string checkJson(const MeshCheck& check) {
  Json json;
  json["valid"] = check.valid();
  json["strict"] = check.strict;
  json["right_hand_rule"] = check.rightHandRule;
  json["elements"] = check.elements;
  json["interior_faces"] = check.interiorFaces;
  json["open_faces"] = check.openFaces;
  json["positive_elements"] = check.positiveElements;
  json["negative_elements"] = check.negativeElements;
  json["orientation"] = check.orientation();
  Json faults = Json::object();
  // `.*` binds more loosely than `.`, so fault.count is read first and then applied to `check`.
  for (const CheckCount& fault : kFaults) faults[fault.key] = check.*fault.count;
  // A boolean among counts, and computed by a method, so it cannot stand in the table.
  faults["empty_mesh"] = check.emptyMesh();
  json["faults"] = std::move(faults);
  Json notes = Json::object();
  for (const CheckCount& note : kNotes) notes[note.key] = check.*note.count;
  json["notes"] = std::move(notes);
  return dumped(json);
}

// Counts are written here without grouped digits, unlike in infoText().
std::string checkText(const MeshCheck& check) {
  std::string text;
  line(text, "valid", check.valid() ? "yes" : "no");
  line(text, "interior faces", std::to_string(check.interiorFaces));
  line(text, "open faces", std::to_string(check.openFaces));
  line(text, "elements", std::to_string(check.elements));
  line(text, "orientation", orientationText(check));
  // The total of the indented lines below, where "empty mesh: yes" stands for one.
  line(text, "faults", std::to_string(check.faults()));
  for (const CheckCount& fault : kFaults)
    line(text, std::string("  ") + fault.label, std::to_string(check.*fault.count));
  line(text, "  empty mesh", check.emptyMesh() ? "yes" : "no");
  // The heading explains a "no" that the faults alone would not: with 3 unused nodes and nothing
  // else, the faults are 0 either way, but the mesh is valid only without --strict.
  line(text, check.strict ? "notes (faults with --strict)" : "notes",
       std::to_string(check.notes()));
  for (const CheckCount& note : kNotes)
    line(text, std::string("  ") + note.label, std::to_string(check.*note.count));
  return text;
}

}  // namespace meshprobe
