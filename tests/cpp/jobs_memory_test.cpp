// Memory of the job table: ten thousand print jobs within two hours cost what their descriptions
// need and little more, and once they are older than two hours the next job gives it all back.
#include <gtest/gtest.h>
#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "docout/jobs.h"
#include "host/settings.h"

#if defined(__SANITIZE_ADDRESS__)
#define JOBS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define JOBS_ASAN 1
#endif
#endif
#ifdef JOBS_ASAN
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
// The sanitizer's allocator holds freed blocks back to catch late uses; the figures here are about
// the job table, so that hold is off in this program.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=0"; }
#endif

using namespace std::chrono_literals;

namespace {

constexpr std::size_t jobs = 10000;

// Resident bytes of this process. The sanitizer's shadow memory lies at fixed addresses and only
// describes the heap, so it is left out; without the sanitizer this is VmRSS.
std::size_t resident() {
  std::ifstream in("/proc/self/smaps");
  std::string line;
  bool shadow = false;
  std::size_t total = 0;
  while (std::getline(in, line)) {
    unsigned long long from = 0, to = 0;
    char dash = 0;
    std::istringstream head(line);
    if (head >> std::hex >> from >> dash >> to && dash == '-') {
      shadow = from >= 0x7fff8000ULL && to <= 0x10007fff8000ULL;
    } else if (!shadow && line.rfind("Rss:", 0) == 0) {
      total += std::stoull(line.substr(4)) * 1024;
    }
  }
  return total;
}

// Bytes handed out by the allocator right now.
std::size_t allocated() {
#ifdef JOBS_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
#endif
}

// A clock of its own for each test, far beyond anything used before, starting from an empty table.
std::chrono::system_clock::time_point freshClock() {
  static auto at = std::chrono::system_clock::now();
  at += 1000h;
  addJobAt(std::nullopt, std::nullopt, at);
  return at;
}

// A job description of about the given size, different for every job, as the copies page reads it.
std::string description(std::size_t n, std::size_t bytes) {
  std::string head = "{\"form\":{\"id\":\"f" + std::to_string(n) + "\",\"title\":\"טופס\",\"intro\":\"";
  std::string tail = "\"},\"personal\":true,\"copies\":1}";
  std::string s;
  s.reserve(bytes);
  s += head;
  if (s.size() + tail.size() < bytes) s.append(bytes - s.size() - tail.size(), static_cast<char>('a' + n % 26));
  s += tail;
  return s;
}

struct Case {
  const char* name;
  std::size_t bytes;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class JobsMemory : public ::testing::TestWithParam<Case> {};

TEST_P(JobsMemory, TenThousandJobsWithinTwoHoursTakeAboutWhatTheirDescriptionsNeed) {
  const Case c = GetParam();
  auto t = freshClock();
  malloc_trim(0);
  const std::size_t before = resident();
  const std::size_t held = allocated();
  std::vector<std::string> ids;
  ids.reserve(jobs);
  std::size_t need = 0;
  for (std::size_t i = 0; i < jobs; ++i) {
    std::string d = description(i, c.bytes);
    need += d.size();
    ids.push_back(addJobAt(std::move(d), std::string("[]"), t + std::chrono::milliseconds(i)));
  }
  const std::size_t grown = resident() - before;
  const std::size_t taken = allocated() - held;
  ASSERT_EQ(jobCount(), jobs + 1);

  // Every job still loads, unchanged, and loading them keeps nothing.
  for (std::size_t i = 0; i < jobs; i += 997) {
    auto job = getJob(ids[i]);
    ASSERT_TRUE(job.has_value());
    EXPECT_EQ(*job->Data, description(i, c.bytes));
  }
  // One copy of each description, plus the allocator's rounding and a few hundred bytes of
  // bookkeeping per job: a second copy anywhere would double the figure.
  const std::size_t allowed = need + need / 3 + jobs * 400 + (4u << 20);
  std::printf("%s: %zu jobs, %zu bytes of descriptions; resident memory grew by %zu bytes (%.2f of them), "
              "the allocator handed out %zu (%.2f)\n",
              c.name, jobs, need, grown, static_cast<double>(grown) / static_cast<double>(need), taken,
              static_cast<double>(taken) / static_cast<double>(need));
  // Memory freed by an earlier test in this process can be reused without growing, so the
  // allocator's own count is checked as well.
  EXPECT_LE(grown, allowed) << "descriptions of " << need << " bytes";
  EXPECT_GE(taken, need);
  EXPECT_LE(taken, allowed) << "descriptions of " << need << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Sizes, JobsMemory,
                         ::testing::Values(Case{"a short form", 600}, Case{"a letter with many fields", 6000},
                                           Case{"a long list of names", 20000}),
                         [](const auto& info) { return std::to_string(info.param.bytes) + "Bytes"; });

TEST(JobsMemory, JobsOlderThanTwoHoursGiveTheirMemoryBackAtTheNextJob) {
  auto t = freshClock();
  const std::size_t base = allocated();
  std::size_t need = 0;
  for (std::size_t i = 0; i < jobs; ++i) {
    std::string d = description(i, 6000);
    need += d.size();
    addJobAt(std::move(d), std::nullopt, t);
  }
  ASSERT_GE(allocated(), base + need);
  // Exactly two hours later they all stay; one moment later the next job removes them.
  addJobAt(std::string("{}"), std::nullopt, t + jobMaxAge);
  EXPECT_EQ(jobCount(), jobs + 2);
  EXPECT_GE(allocated(), base + need);
  addJobAt(std::string("{}"), std::nullopt, t + jobMaxAge + 1s);
  EXPECT_EQ(jobCount(), 2u);
  EXPECT_LT(allocated(), base + (256u << 10)) << "after pruning " << jobs << " jobs of " << need << " bytes";
}

}  // namespace
