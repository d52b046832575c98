#include "platform/posix/receive_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace platform {
namespace {

// Offers its room to a pretend line that fills `count` bytes of it with
// the bytes from `next` on.
size_t Fill(ReceiveBuffer& b, size_t count, uint8_t& next) {
  std::span<char> room = b.Room();
  count = std::min(count, room.size());
  for (size_t i = 0; i < count; ++i) room[i] = static_cast<char>(next++);
  b.Added(count);
  return count;
}

TEST(ReceiveBuffer, HoldsAFixedNumberOfBytes) {
  ReceiveBuffer b;
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(b.Room().size(), ReceiveBuffer::kCapacity);
  uint8_t next = 0;
  EXPECT_EQ(Fill(b, 100000, next), ReceiveBuffer::kCapacity);
  EXPECT_TRUE(b.Full());
  EXPECT_TRUE(b.Room().empty());
  EXPECT_EQ(b.size(), ReceiveBuffer::kCapacity);
}

TEST(ReceiveBuffer, TakenBytesMakeRoomAndTheRestKeepsItsOrder) {
  ReceiveBuffer b;
  uint8_t next = 0, expected = 0;
  Fill(b, ReceiveBuffer::kCapacity, next);
  for (int round = 0; round < 50; ++round) {
    // Take a few, refill what was taken: the room is exactly that much.
    size_t take = 1 + static_cast<size_t>(round) * 37 % 300;
    for (size_t i = 0; i < take; ++i) EXPECT_EQ(b.Take(), expected++);
    EXPECT_EQ(b.Room().size(), take);
    EXPECT_EQ(Fill(b, 100000, next), take);
    EXPECT_TRUE(b.Full());
  }
  while (!b.Empty()) ASSERT_EQ(b.Take(), expected++);
  EXPECT_EQ(expected, next);
  EXPECT_EQ(b.Room().size(), ReceiveBuffer::kCapacity);
}

}  // namespace
}  // namespace platform
