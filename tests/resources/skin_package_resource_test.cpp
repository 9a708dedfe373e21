#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/resources.h"

// This program embeds the skin package the way the launcher does; the
// windows find it by type name and id in their own module.
TEST(SkinPackageResource, FoundByTypeAndIdWithTheBuiltBytes) {
  std::ifstream file(VYRN_TEST_SKIN_PACKAGE, std::ios::binary);
  ASSERT_TRUE(file) << VYRN_TEST_SKIN_PACKAGE;
  const std::string built{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};

  for (const wchar_t* type : {L"ZIPRES", L"zipres"}) {
    const auto found = vyrn::platform::findOwnResource(type, 102);
    ASSERT_EQ(found.status, vyrn::platform::ResourceStatus::Found);
    ASSERT_EQ(found.size, built.size());
    EXPECT_EQ(std::memcmp(found.data, built.data(), built.size()), 0);
  }
  EXPECT_EQ(vyrn::platform::findOwnResource(L"ZIPRES", 101).status, vyrn::platform::ResourceStatus::NotFound);
}
