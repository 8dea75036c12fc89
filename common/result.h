#pragma once
#include <optional>
#include <string>

// Errors are values: nothing on success, else the failure's text.
using Failure = std::optional<std::string>;
