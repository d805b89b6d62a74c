// Inputs that once crashed a resource parser.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/resource_text.h"

namespace {

using ::testing::HasSubstr;

// A menu bar whose first popup holds `depth` popups nested in each other, the innermost with
// one item; popup k stands on line k + 1.
std::string NestedPopups(int depth)
{
    std::string text = "MENU 1\n";
    for (int i = 0; i < depth; ++i)
        text += "POPUP \"a\"\n";
    text += "ITEM 100 \"x\"\n";
    for (int i = 0; i <= depth; ++i)
        text += "END\n";
    return text;
}

// The recursive menu reader once overflowed the stack on menus 100000 deep; it now stops at
// the first popup past 16 levels, before it recurses further.
TEST(ResourceTextRegression, MenusNestAtMostSixteenPopupsDeep)
{
    const auto menus = res::ParseMenus(NestedPopups(16));
    ASSERT_EQ(menus.size(), 1u);
    ASSERT_EQ(menus[0].popups.size(), 1u);
    const res::MenuItem* popup = &menus[0].popups[0];
    for (int level = 1; level < 16; ++level) {
        ASSERT_EQ(popup->children.size(), 1u) << "level " << level;
        popup = &popup->children[0];
        ASSERT_EQ(popup->kind, res::MenuItem::Kind::Popup) << "level " << level;
    }
    ASSERT_EQ(popup->children.size(), 1u);
    EXPECT_EQ(popup->children[0].id, 100u);

    for (int depth : {17, 100000}) {
        SCOPED_TRACE(depth);
        try {
            res::ParseMenus(NestedPopups(depth));
            ADD_FAILURE() << "no ParseError";
        } catch (const res::ParseError& error) {
            EXPECT_THAT(error.what(), HasSubstr("line 18:"));
            EXPECT_THAT(error.what(), HasSubstr("at most 16 deep"));
        }
    }
}

} // namespace
