#pragma once
#include <chrono>
#include <optional>
#include <string>
#include "server/frame.h"

// A print or PDF job: the page's job description and its parts list, kept as the raw JSON they
// came as and never looked into.
struct Job {
  std::optional<std::string> Data;
  std::optional<std::string> Parts;  // an array of strings
  std::chrono::system_clock::time_point Made;
};

std::string newID();  // 20 lowercase hexadecimal digits
// Adds a job, after removing those older than two hours and, past a generous total size of the
// table, the oldest ones until the new one fits; the new one always stays.
std::string addJob(std::optional<std::string> data, std::optional<std::string> parts);
// The same with the clock read by the caller, so the two-hour pruning can be tested without waiting.
std::string addJobAt(std::optional<std::string> data, std::optional<std::string> parts,
                     std::chrono::system_clock::time_point now);
std::optional<Job> getJob(const std::string& id);
// How many jobs the table holds right now.
std::size_t jobCount();

inline constexpr std::string_view goneWindow = "החלון הזה כבר לא פעיל. אפשר לפתוח אותו שוב מהתוכנה.";

Response kitRoute(const Request& req);
ApiResult apiPrint(const Request& req);
