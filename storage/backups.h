#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include "common/result.h"

inline constexpr std::size_t backupsKept = 40;

// Deletes the oldest daily backups beyond the newest 40.
void trimBackups();

// The daily backup rule, run under the data lock after the safe write of bytes to written: the first
// save of a local calendar day also keeps them as backups/data-YYYY-MM-DD.json and trims.
void dailyBackup(const std::string& written, std::string_view bytes);

// Run under the data lock before a save that replaces every form: data.json as it stands is kept as
// backups/data-YYYY-MM-DD_HHMMSS.json, listed and restored like the daily ones.
Failure keepBackup();
