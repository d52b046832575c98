/*
 * Checks the decoder by feeding it byte strings and comparing the keys that come out: known
 * sequences, plain bytes, lone escapes, an unknown key, and a sequence fed in steps. Most checks
 * go through Decode, which uses a new decoder for each string, so no state carries over.
 */
#include "platform/posix/key_decoder.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

std::string Decode(const std::string& bytes, bool timeout_at_end = true) {
  KeyDecoder d;
  for (char c : bytes) d.Feed(static_cast<uint8_t>(c));
  if (timeout_at_end) d.Timeout();
  std::string out;
  while (d.HasKey()) out.push_back(static_cast<char>(d.TakeKey()));
  return out;
}

// The length is given because a string built from "\0" alone would be empty.
std::string Scan(uint8_t code) { return std::string("\0", 1) + static_cast<char>(code); }

TEST(KeyDecoder, CursorAndFunctionKeys) {
  struct Case {
    const char* seq;
    uint8_t scan;
  } cases[] = {{"\x1b[A", 0x48},   {"\x1b[B", 0x50},   {"\x1b[D", 0x4B},   {"\x1b[C", 0x4D},  {"\x1bOA", 0x48},
               {"\x1b[H", 0x47},   {"\x1b[F", 0x4F},   {"\x1b[1~", 0x47},  {"\x1b[4~", 0x4F}, {"\x1b[5~", 0x49},
               {"\x1b[6~", 0x51},  {"\x1b[2~", 0x52},  {"\x1b[3~", 0x53},  {"\x1bOP", 0x3B},  {"\x1bOS", 0x3E},
               {"\x1b[15~", 0x3F}, {"\x1b[17~", 0x40}, {"\x1b[21~", 0x44}, {"\x1b[[A", 0x3B}, {"\x1b[1;5A", 0x48}};
  // The failure message skips the escape byte, leaving the printable rest.
  for (const auto& c : cases) EXPECT_EQ(Decode(c.seq), Scan(c.scan)) << c.seq + 1;
}

TEST(KeyDecoder, PlainBytesAndLoneEscape) {
  EXPECT_EQ(Decode("abc\r"), "abc\r");
  EXPECT_EQ(Decode("\x1b"), "\x1b");
  EXPECT_EQ(Decode("\x1bx"), "\x1bx");
  // The second escape releases the first as a key, then begins the cursor sequence itself.
  EXPECT_EQ(Decode("\x1b\x1b[A"), "\x1b" + Scan(0x48));
  EXPECT_EQ(Decode("\x1b[99~z"), "z");  // unknown key: dropped
}

TEST(KeyDecoder, KeepsStateBetweenReads) {
  KeyDecoder d;
  d.Feed(0x1b);
  EXPECT_FALSE(d.HasKey());
  EXPECT_TRUE(d.Pending());
  d.Feed('[');
  d.Feed('B');
  ASSERT_TRUE(d.HasKey());
  EXPECT_EQ(d.TakeKey(), 0);
  EXPECT_EQ(d.TakeKey(), 0x50);
}

}  // namespace
}  // namespace platform
