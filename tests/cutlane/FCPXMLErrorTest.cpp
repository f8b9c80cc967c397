#include "cutlane/FCPXMLError.h"

#include <gtest/gtest.h>

#include <vector>

namespace cutlane {
namespace {

using K = FCPXMLError::Kind;

TEST(FCPXMLError, EveryCaseHasItsExactText) {
    struct Case {
        FCPXMLError error;
        K kind;
        const char* text;
    };
    const std::vector<Case> cases = {
        {FCPXMLError::invalidNode("<gap/>", "it is not a comment"), K::invalidNode,
         "invalid node '<gap/>' because it is not a comment"},
        {FCPXMLError::invalidElement(std::nullopt, "x"), K::invalidElement,
         "invalid element with name <nil> because x"},
        {FCPXMLError::invalidElement("spine", "it does not match this type: Spine"), K::invalidElement,
         "invalid element with name \"spine\" because it does not match this type: Spine"},
        {FCPXMLError::unmatchedElement("foo", {"AssetClip", "Gap"}), K::unmatchedElement,
         "element with name \"foo\" must match one of [\"AssetClip\", \"Gap\"]"},
        {FCPXMLError::unmatchedElement(std::nullopt, {}), K::unmatchedElement,
         "element with name <nil> must match one of []"},
        {FCPXMLError::expectedElements(ChildQuantity::atLeast(1), 0), K::expectedElements,
         "expected at least 1 elements but actually had 0"},
        {FCPXMLError::expectedElements(ChildQuantity::unlimited(), 3), K::expectedElements,
         "expected unlimited elements but actually had 3"},
        {FCPXMLError::expectedElements(ChildQuantity::between(1, 3), 4), K::expectedElements,
         "expected between 1 and 3 elements but actually had 4"},
        {FCPXMLError::expectedElements(ChildQuantity::atMost(2), 5), K::expectedElements,
         "expected at most 2 elements but actually had 5"},
        {FCPXMLError::expectedElements(ChildQuantity::exactly(1), 2), K::expectedElements,
         "expected exactly 1 elements but actually had 2"},
        {FCPXMLError::invalidAttribute("ref", std::nullopt), K::invalidAttribute,
         "invalid attribute named \"ref\" with value of <nil>"},
        {FCPXMLError::invalidAttribute("duration", "abc", std::string("bad time")), K::invalidAttribute,
         "invalid attribute named \"duration\" with value of \"abc\": bad time)"},
        {FCPXMLError::uninitializedAttribute("time", "Time"), K::uninitializedAttribute,
         "unitialized Time attribute named \"time\""},
        {FCPXMLError::invalidChild("spine", "it is empty"), K::invalidChild,
         "invalid child named \"spine\" because it is empty"},
        {FCPXMLError::invalidValue("nil", "it is required"), K::invalidValue,
         "invalid value of \"nil\" because it is required"},
        {FCPXMLError::invalidPath("a/b", "it does not exist"), K::invalidPath,
         "invalid path of \"a/b\" because it does not exist"},
        {FCPXMLError::invalidVersion(std::nullopt), K::invalidVersion, "invalid version: <nil>"},
        {FCPXMLError::invalidVersion("1.5"), K::invalidVersion, "invalid version: 1.5"},
        {FCPXMLError::missingAttribute("ref"), K::missingAttribute, "missing attribute named \"ref\""},
        {FCPXMLError::missingChild("Sequence"), K::missingChild, "missing element of Sequence"},
        {FCPXMLError::minimumChildren("media-rep", 1, 0), K::minimumChildren,
         "minimum children with the name \"media-rep\" is 1, but actually has 0"},
        {FCPXMLError::duplicateResource(ID("r1")), K::duplicateResource,
         "a resource with the same ID as an existing resource was added: <r1>"},
        {FCPXMLError::missingResource(ID("r5")), K::missingResource,
         "a resource with the specified ID could not be found: <r5>"},
        {FCPXMLError::invalidResource(ID("r2"), {"Format", "Asset"}, "Effect(id: r2)"), K::invalidResource,
         "resource with ID of <r2> was expected to be Format, Asset but was Effect(id: r2)"},
        {FCPXMLError::invalidRoot(), K::invalidRoot, "missing root element"},
        // Names are written between quotes as they are, without escaping.
        {FCPXMLError::missingAttribute("a\"b"), K::missingAttribute, "missing attribute named \"a\"b\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.kind(), c.kind) << c.text;
        EXPECT_STREQ(c.error.what(), c.text);
        EXPECT_EQ(c.error.description(), c.text);
    }
}

TEST(FCPXMLError, NestedErrorIsDescribedAndKept) {
    const auto inner =
        std::make_exception_ptr(FCPXMLError::invalidValue("x", "it is not a recognised value for FrameRate"));
    const FCPXMLError outer = FCPXMLError::invalidAttribute("srcFrameRate", "x", inner);
    EXPECT_STREQ(
        outer.what(),
        "invalid attribute named \"srcFrameRate\" with value of \"x\": invalid value of \"x\" because it is "
        "not a recognised value for FrameRate)");
    ASSERT_TRUE(outer.underlyingError());
    EXPECT_THROW(std::rethrow_exception(outer.underlyingError()), FCPXMLError);
    EXPECT_EQ(outer.name(), "srcFrameRate");
    EXPECT_EQ(outer.stringValue(), "x");
}

TEST(FCPXMLError, IsThrownAndCaughtAsAStandardException) {
    try {
        throw FCPXMLError::minimumChildren("sequence", 1, 0);
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "minimum children with the name \"sequence\" is 1, but actually has 0");
    }
    const FCPXMLError a = FCPXMLError::missingResource(ID("r1"));
    const FCPXMLError copy = a;  // copies share the immutable payload and never throw
    EXPECT_STREQ(copy.what(), a.what());
    EXPECT_EQ(copy.id(), ID("r1"));
}

TEST(ChildQuantity, Bounds) {
    EXPECT_TRUE(ChildQuantity::between(1, 3).allows(3));
    EXPECT_FALSE(ChildQuantity::between(1, 3).allows(0));
    EXPECT_TRUE(ChildQuantity::atLeast(1).allows(1000000));
    EXPECT_FALSE(ChildQuantity::atMost(2).allows(3));
    EXPECT_TRUE(ChildQuantity::unlimited().allows(0));
    EXPECT_EQ(ChildQuantity::exactly(2).minimum(), 2);
    EXPECT_EQ(ChildQuantity::exactly(2).maximum(), 2);
    EXPECT_EQ(ChildQuantity::atLeast(1).maximum(), ChildQuantity::noMaximum);
}

}  // namespace
}  // namespace cutlane
