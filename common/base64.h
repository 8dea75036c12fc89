#pragma once
#include <string>
#include <string_view>

#include "common/result.h"

// Standard Base64 (RFC 4648 section 4) with padding and no line breaks.
std::string base64Encode(std::string_view bytes);
// Strict standard Base64 with padding; anything else is a failure.
Result<std::string> base64Decode(std::string_view text);
