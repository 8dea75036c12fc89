#pragma once
#include <chrono>
#include <cstdint>
#include <string_view>

// Fixed when the program is built; there is no command line, configuration file or variable.
inline constexpr std::string_view appTitle = "Zemrilo";
inline constexpr std::string_view appVersion = "1.0.0";
inline constexpr int appPort = 47958;
inline constexpr std::string_view appID = "Lumekrastin";
inline constexpr std::string_view folderName = "Zemrilo";
inline constexpr std::string_view backupExt = ".velto";
// The maker has no site yet: a reserved name keeps the program from ever calling a stranger's host.
inline constexpr std::string_view siteAddress = "https://quorvell.example/";

inline constexpr std::size_t bodyLimit = 41943040;  // 40 MiB
inline constexpr std::chrono::seconds headerDeadline{10};
inline constexpr std::chrono::seconds bodyDeadline{30};
// Connections open at once; far more than the windows of one user ever hold.
inline constexpr std::size_t connectionCap = 256;
inline constexpr std::chrono::seconds idleLimit{45};
inline constexpr std::chrono::seconds idleTick{5};
inline constexpr std::chrono::milliseconds quitDelay{300};
inline constexpr std::chrono::milliseconds windowDelay{150};
inline constexpr std::chrono::seconds pdfLimit{120};
inline constexpr std::chrono::seconds jobMaxAge{7200};
// Past this total of their data, the oldest jobs make room for a new one.
inline constexpr std::size_t jobTableLimit = std::size_t{256} << 20;
inline constexpr std::chrono::minutes newsCacheAge{30};
// The least time between two openings of the site through "/gosite".
inline constexpr std::chrono::seconds siteOpenGap{2};
