#pragma once
#include <chrono>
#include <cstdint>
#include <string>

// Process-wide state of the running server: the access token and the bound address.
// Both are set once by the start sequence before serving begins, then only read.
const std::string& accessToken();
void setAccessToken(std::string token);
const std::string& listenAddr();
void setListenAddr(std::string addr);

// 48 lowercase hexadecimal digits from 24 bytes of the system's cryptographic random source.
std::string newToken();

// Activity and exports, for the idle exit.
void seen();
std::chrono::steady_clock::time_point lastSeen();
void setBusy(int32_t amount);
bool busy();
