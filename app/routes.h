#pragma once
#include <functional>

#include "server/frame.h"

// What the quit endpoint does, shortly after it has answered.
using QuitAction = std::function<void()>;

// Builds the routes (assembling the editor page once) and gives the entry point of every request,
// with the host check in front of them, and the admission of a request from its header alone.
Entry handler(QuitAction quit);
