#pragma once
#include "server/frame.h"

ApiResult apiNews(const Request& req);
ApiResult apiAdSeen(const Request& req);
