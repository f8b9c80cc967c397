// The deep-copying box: assigning to a box a value that lives inside that box's own value (moving or
// copying a nested level up a tree) keeps the nested value, and frees the rest.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cutlane/xml/Box.h"

namespace boxtest {

// A level of a tree whose values own memory. The nested box comes first, so that when the level that
// holds it is freed, the allocator's own bookkeeping lands on the box's pointer.
struct Tree {
    std::optional<cutlane::Box<Tree>> inner{};
    std::string label{};
    std::vector<std::string> notes{};
    friend bool operator==(const Tree&, const Tree&) = default;
};

// Three levels, each with a label too long for the string's inline buffer.
cutlane::Box<Tree> threeLevels() {
    Tree leaf{.label = std::string(40, 'c'), .notes = {std::string(50, 'z')}};
    Tree middle{.inner = cutlane::Box<Tree>(std::move(leaf)),
                .label = std::string(40, 'b'),
                .notes = {std::string(50, 'y')}};
    return cutlane::Box<Tree>(Tree{.inner = cutlane::Box<Tree>(std::move(middle)),
                                   .label = std::string(40, 'a'),
                                   .notes = {std::string(50, 'x')}});
}

}  // namespace boxtest

namespace {

using boxtest::Tree;
using cutlane::Box;

TEST(BoxTest, AssigningANestedLevelToItsOwnRootKeepsThatLevel) {
    // Each way of assigning a box from a level it holds itself.
    const std::vector<std::pair<const char*, void (*)(Box<Tree>&)>> assignments{
        {"move of the nested box", [](Box<Tree>& root) { root = std::move(*root->inner); }},
        {"copy of the nested box", [](Box<Tree>& root) { root = *root->inner; }},
        {"move of the nested value", [](Box<Tree>& root) { root = std::move(**root->inner); }},
        {"copy of the nested value", [](Box<Tree>& root) { root = **root->inner; }},
    };
    for (const auto& [name, assign] : assignments) {
        SCOPED_TRACE(name);
        Box<Tree> root = boxtest::threeLevels();
        const Tree expected = **root->inner;
        assign(root);
        EXPECT_EQ(*root, expected);
        EXPECT_EQ(root->label, std::string(40, 'b'));
        ASSERT_TRUE(root->inner);
        EXPECT_EQ((*root->inner)->label, std::string(40, 'c'));
        EXPECT_EQ((*root->inner)->notes, std::vector<std::string>{std::string(50, 'z')});
        EXPECT_FALSE((*root->inner)->inner);
        // Once more: the leaf moves up to the root.
        root = std::move(*root->inner);
        EXPECT_EQ(root->label, std::string(40, 'c'));
        EXPECT_FALSE(root->inner);
    }
}

TEST(BoxTest, AssignmentsBetweenSeparateTreesCopyDeeplyAndMoveWhole) {
    Box<Tree> source = boxtest::threeLevels();
    Box<Tree> copy;
    copy = source;
    (*(*copy->inner)->inner)->label = "changed";
    EXPECT_EQ((*(*source->inner)->inner)->label, std::string(40, 'c')) << "a copy is deep";

    Box<Tree> moved;
    moved = std::move(source);
    EXPECT_EQ(moved->label, std::string(40, 'a'));
    source = Tree{.label = "reassigned"};
    EXPECT_EQ(source->label, "reassigned") << "a moved-from box takes a new value";
    Box<Tree>& same = moved;
    moved = std::move(same);
    EXPECT_EQ(moved->label, std::string(40, 'a')) << "moving a box to itself keeps its value";
}

}  // namespace
