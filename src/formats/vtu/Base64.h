#pragma once

#include <string>
#include <string_view>

namespace meshprobe {

// Appends the base64 form of `bytes` (RFC 4648, with padding) to `out`.
void appendBase64(std::string& out, std::string_view bytes);

}  // namespace meshprobe
