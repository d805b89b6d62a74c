// Inputs that once crashed a resource parser. Each must parse or fail with a ParseError.

#include <gtest/gtest.h>

#include <string>

#include "platform/resource_text.h"

namespace {

// Menus nested this deep overflowed the stack of the recursive menu reader.
TEST(ResourceTextRegression, DeeplyNestedPopupsDoNotExhaustTheStack)
{
    constexpr int kDepth = 100000;
    std::string text = "MENU 1\n";
    for (int i = 0; i < kDepth; ++i)
        text += "POPUP \"a\"\n";
    for (int i = 0; i <= kDepth; ++i)
        text += "END\n";
    try {
        res::ParseMenus(text);
    } catch (const res::ParseError&) {
    }
}

} // namespace
