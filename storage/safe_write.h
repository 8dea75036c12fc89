#pragma once
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include "common/result.h"

// Writes through path + ".tmp", flushed to disk, renamed over the path, then the folder flushed:
// the file holds its old content or the whole new one, even after a power cut.
Failure writeFileSafe(const std::string& path, std::string_view bytes);

// The same with the rename step given, so a test can make exactly that step fail.
using RenameStep = Failure (*)(const std::string& from, const std::string& to);
Failure writeFileSafe(const std::string& path, std::string_view bytes, RenameStep renameStep);

inline constexpr std::size_t backupsKept = 40;

// Deletes the oldest daily backups beyond the newest 40.
void trimBackups();

// The daily backup rule, run under dataLock after data.json was written: the first save of a local
// calendar day also writes backups/data-YYYY-MM-DD.json and trims.
void dailyBackup(std::string_view bytes);

extern std::mutex dataLock;
extern std::mutex draftLock;
