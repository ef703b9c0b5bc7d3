#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "input/BinaryCursor.h"

// The numeric types of VTK's data arrays, as both of its file families name them, and the
// conversion of their binary values to the two kinds a reader keeps: doubles (coordinates) and
// 64-bit integers (connectivity, offsets, types, ids).
namespace meshprobe::vtk {

enum class ValueType { Int8, UInt8, Int16, UInt16, Int32, UInt32, Int64, UInt64, Float32, Float64 };

// The XML files' names: "Int32", "Float64", ...
std::optional<ValueType> xmlValueType(std::string_view name);
// The legacy files' names: "int", "double", "vtktypeint64", ...; "long" as 64 bits, as meshio
// and VTK on 64-bit Linux write it.
std::optional<ValueType> legacyValueType(std::string_view name);

constexpr std::size_t sizeOf(ValueType type) {
  switch (type) {
    case ValueType::Int8:
    case ValueType::UInt8:
      return 1;
    case ValueType::Int16:
    case ValueType::UInt16:
      return 2;
    case ValueType::Int32:
    case ValueType::UInt32:
    case ValueType::Float32:
      return 4;
    case ValueType::Int64:
    case ValueType::UInt64:
    case ValueType::Float64:
      return 8;
  }
  return 1;
}

constexpr bool isReal(ValueType type) {
  return type == ValueType::Float32 || type == ValueType::Float64;
}

// Converts one value to what the reader keeps; nothing when it does not fit (an integer beyond
// 64 bits, a real that is no whole number where an integer is kept).
template <typename Kept, typename Stored>
std::optional<Kept> keptValue(Stored value) {
  if constexpr (std::is_floating_point_v<Kept>) {
    return static_cast<Kept>(value);
  } else if constexpr (std::is_floating_point_v<Stored>) {
    // 2^63 is the first double beyond the range of a 64-bit integer.
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0) ||
        value != std::trunc(value))
      return std::nullopt;
    return static_cast<Kept>(value);
  } else if constexpr (std::is_unsigned_v<Stored> && sizeof(Stored) == 8) {
    if (value > static_cast<Stored>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<Kept>(value);
  } else {
    return static_cast<Kept>(value);
  }
}

// The text of a value that keptValue refused, for a message.
template <typename Stored>
std::string valueText(Stored value) {
  if constexpr (std::is_floating_point_v<Stored>) {
    char digits[32];
    return std::string(
        digits, std::to_chars(digits, digits + sizeof digits, static_cast<double>(value)).ptr);
  } else {
    return std::to_string(value);
  }
}

namespace detail {
template <typename Kept, typename Stored, typename Refuse>
void convertAs(const char* bytes, bool swapBytes, std::size_t count, Kept* out, Refuse& refuse) {
  for (std::size_t i = 0; i < count; ++i) {
    Stored value;
    std::memcpy(&value, bytes + i * sizeof(Stored), sizeof value);
    if (swapBytes) value = BinaryCursor::swapped(value);
    const std::optional<Kept> kept = keptValue<Kept>(value);
    if (!kept) refuse(i, valueText(value));
    out[i] = *kept;
  }
}
}  // namespace detail

// Converts `count` values of `type` from `bytes` (in the file's byte order: `swapBytes` when it is
// not this machine's) into `out`. `refuse(index, text)` is called for a value that the kept type
// cannot hold, and must throw.
template <typename Kept, typename Refuse>
void convertValues(const char* bytes, ValueType type, bool swapBytes, std::size_t count, Kept* out,
                   Refuse&& refuse) {
  switch (type) {
    case ValueType::Int8:
      return detail::convertAs<Kept, std::int8_t>(bytes, swapBytes, count, out, refuse);
    case ValueType::UInt8:
      return detail::convertAs<Kept, std::uint8_t>(bytes, swapBytes, count, out, refuse);
    case ValueType::Int16:
      return detail::convertAs<Kept, std::int16_t>(bytes, swapBytes, count, out, refuse);
    case ValueType::UInt16:
      return detail::convertAs<Kept, std::uint16_t>(bytes, swapBytes, count, out, refuse);
    case ValueType::Int32:
      return detail::convertAs<Kept, std::int32_t>(bytes, swapBytes, count, out, refuse);
    case ValueType::UInt32:
      return detail::convertAs<Kept, std::uint32_t>(bytes, swapBytes, count, out, refuse);
    case ValueType::Int64:
      return detail::convertAs<Kept, std::int64_t>(bytes, swapBytes, count, out, refuse);
    case ValueType::UInt64:
      return detail::convertAs<Kept, std::uint64_t>(bytes, swapBytes, count, out, refuse);
    case ValueType::Float32:
      return detail::convertAs<Kept, float>(bytes, swapBytes, count, out, refuse);
    case ValueType::Float64:
      return detail::convertAs<Kept, double>(bytes, swapBytes, count, out, refuse);
  }
}

}  // namespace meshprobe::vtk
