/*
 * Checks the embedded shader sources: lookup by exact name, null for a name not in the table, and
 * names listed in order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "embedded_shaders.h"

TEST(EmbeddedShaders, SourcesAreFoundByNameAndListedSorted) {
    const char* src = orvane::shaders::find("compute/mask_blend.comp");
    ASSERT_NE(src, nullptr);
    // Searching backwards from 0 can match only at the start.
    EXPECT_EQ(std::string(src).rfind("#version 430 core", 0), 0u);
    EXPECT_EQ(orvane::shaders::find("compute/no_such_program.comp"), nullptr);
    EXPECT_EQ(orvane::shaders::find(""), nullptr);
    auto all = orvane::shaders::names();
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    EXPECT_NE(std::find(all.begin(), all.end(), "compute/mask_blend.comp"), all.end());
}
