#pragma once
#include <cstddef>
#include <string>

// The buffer of a large request body, kept for the next one. A document of megabytes is saved
// again and again while the user works; its buffer's pages, once the system has cleared and mapped
// them, are worth more than fresh ones every time.

// An empty text with room for want bytes: the kept buffer where it is large enough, else a new one.
std::string bodyBuffer(std::size_t want);

// Keeps the buffer of an answered request's body for the next large one; small ones simply go.
void keepBodyBuffer(std::string&& body);

// Lets the kept buffer go, so that memory falls back once the saving stops.
void dropBodyBuffer();
