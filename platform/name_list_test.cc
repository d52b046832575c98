#include "platform/name_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace platform {
namespace {

TEST(NameListTest, EachNameReadsBackAsAViewAndAsACString) {
  const std::string longest(255, 'n');  // the longest name a host directory holds
  const std::vector<std::vector<std::string>> cases = {
      {},
      {""},
      {"A"},
      {".", "..", "README.TXT"},
      {"", "X", ""},
      {longest},
      {"FIRST", longest, "LAST"},
  };
  for (const auto& names : cases) {
    NameList list;
    for (const auto& n : names) list.Add(n);
    ASSERT_EQ(list.size(), names.size());
    size_t bytes = 0;
    for (size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(list[i], names[i]) << i;
      EXPECT_EQ(std::strlen(list.CString(i)), names[i].size()) << i;
      EXPECT_EQ(std::string(list.CString(i)), names[i]) << i;
      bytes += names[i].size() + 1;
    }
    EXPECT_EQ(list.text_size(), bytes);
  }
}

TEST(NameListTest, ReservedRoomChangesNothing) {
  NameList list;
  list.Reserve(2, 4);
  list.Add("ABCDEFGH.ZIP");  // past the bytes reserved
  list.Add("B");
  list.Add("C");  // past the names reserved
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], "ABCDEFGH.ZIP");
  EXPECT_EQ(list[1], "B");
  EXPECT_EQ(list[2], "C");
}

}  // namespace
}  // namespace platform
