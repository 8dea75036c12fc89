#pragma once
#include <cstddef>
#include <string_view>

inline constexpr std::size_t backupsKept = 40;

// Deletes the oldest daily backups beyond the newest 40.
void trimBackups();

// The daily backup rule, run under the data lock after data.json was written: the first save of a
// local calendar day also writes backups/data-YYYY-MM-DD.json and trims.
void dailyBackup(std::string_view bytes);
