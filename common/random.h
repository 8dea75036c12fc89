#pragma once
#include <cstddef>
#include <string>

// 2 * bytes lowercase hexadecimal digits from the system's cryptographic random source. The process
// ends at once when the source cannot be set up: a token or id from anything weaker could be guessed.
std::string randomHex(std::size_t bytes);
