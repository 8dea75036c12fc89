#include <gtest/gtest.h>

#include <string>

#include "server/body_buffer.h"

namespace {

constexpr std::size_t MiB = 1 << 20;

std::string bodyOf(std::size_t size) {
  std::string s = bodyBuffer(size);
  s.reserve(size);
  s.assign(size, 'x');
  return s;
}

TEST(BodyBuffer, ALargeBodysBufferServesTheNextLargeBodyEmptyUntilDropped) {
  dropBodyBuffer();
  std::string first = bodyOf(4 * MiB);
  const char* storage = first.data();
  keepBodyBuffer(std::move(first));

  // What fits goes to the kept buffer, empty; what does not gets a buffer of its own.
  std::string bigger = bodyBuffer(5 * MiB);
  EXPECT_NE(bigger.data(), storage);
  std::string next = bodyBuffer(3 * MiB);
  EXPECT_EQ(next.data(), storage);
  EXPECT_TRUE(next.empty());
  EXPECT_GE(next.capacity(), 4 * MiB);
  // Taken: a body arriving meanwhile gets a buffer of its own.
  EXPECT_NE(bodyBuffer(MiB).data(), storage);

  keepBodyBuffer(std::move(next));
  dropBodyBuffer();
  EXPECT_LT(bodyBuffer(MiB).capacity(), MiB);
}

TEST(BodyBuffer, SmallBodiesAreNotKeptAndOfTwoTheLargerStays) {
  dropBodyBuffer();
  keepBodyBuffer(bodyOf(1000));
  EXPECT_LT(bodyBuffer(300 << 10).capacity(), 300u << 10);
  // A small body never takes the kept buffer.
  std::string large = bodyOf(2 * MiB);
  const char* storage = large.data();
  keepBodyBuffer(std::move(large));
  EXPECT_NE(bodyBuffer(1000).data(), storage);

  keepBodyBuffer(bodyOf(MiB));
  std::string again = bodyBuffer(MiB);
  EXPECT_EQ(again.data(), storage);
  dropBodyBuffer();
}

}  // namespace
