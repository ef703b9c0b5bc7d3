/*
 * Resolves the type name of a VTK data array to a ValueType through one constant table per file
 * family and a shared search, so "Int32" is found only by xmlValueType and "int" only by
 * legacyValueType.
 */
#include "formats/vtk/VtkValues.h"

namespace meshprobe::vtk {
namespace {

struct TypeName {
  const char* name;
  ValueType type;
};

constexpr TypeName kXmlNames[] = {
    {"Int8", ValueType::Int8},       {"UInt8", ValueType::UInt8},   {"Int16", ValueType::Int16},
    {"UInt16", ValueType::UInt16},   {"Int32", ValueType::Int32},   {"UInt32", ValueType::UInt32},
    {"Int64", ValueType::Int64},     {"UInt64", ValueType::UInt64}, {"Float32", ValueType::Float32},
    {"Float64", ValueType::Float64},
};

// vtkDataWriter's names, and the fixed-width ones that VTK 9 and meshio write for 64 bits.
constexpr TypeName kLegacyNames[] = {
    {"char", ValueType::Int8},
    {"signed_char", ValueType::Int8},
    {"unsigned_char", ValueType::UInt8},
    {"short", ValueType::Int16},
    {"unsigned_short", ValueType::UInt16},
    {"int", ValueType::Int32},
    {"unsigned_int", ValueType::UInt32},
    {"long", ValueType::Int64},
    {"unsigned_long", ValueType::UInt64},
    {"vtkIdType", ValueType::Int64},
    {"vtktypeint8", ValueType::Int8},
    {"vtktypeuint8", ValueType::UInt8},
    {"vtktypeint16", ValueType::Int16},
    {"vtktypeuint16", ValueType::UInt16},
    {"vtktypeint32", ValueType::Int32},
    {"vtktypeuint32", ValueType::UInt32},
    {"vtktypeint64", ValueType::Int64},
    {"vtktypeuint64", ValueType::UInt64},
    {"float", ValueType::Float32},
    {"double", ValueType::Float64},
    {"vtktypefloat32", ValueType::Float32},
    {"vtktypefloat64", ValueType::Float64},
};

// Taking the table by reference lets the compiler deduce N, so a new row needs no count kept in
// step. The match is exact, case included.
template <std::size_t N>
std::optional<ValueType> find(const TypeName (&names)[N], std::string_view name) {
  for (const TypeName& known : names) {
    if (name == known.name) return known.type;
  }
  // An unknown name gives nothing instead of a default type, since a guessed width would misplace
  // the values after the first.
  return std::nullopt;
}

}  // namespace

std::optional<ValueType> xmlValueType(std::string_view name) {
  return find(kXmlNames, name);
}

// Names may share a type: "long", "vtkIdType" and "vtktypeint64" all give Int64.
std::optional<ValueType> legacyValueType(std::string_view name) {
  return find(kLegacyNames, name);
}

}  // namespace meshprobe::vtk
