#include "core/timeline/XmlElement.h"

#include <gtest/gtest.h>

namespace vistrel {
namespace {

TEST(XmlElement, WritesAttributesInOrderSetWithPrettyPrintingAndSelfClosingEmptyElements) {
    XmlElement root("fcpxml");
    root.setAttribute("version", "1.11");
    XmlElement resources("resources");
    XmlElement format("format");
    format.setAttribute("id", "r1")
        .setAttribute("name", "FFVideoFormat1080p30")
        .setAttribute("width", "1920");
    resources.appendChild(std::move(format));
    root.appendChild(std::move(resources));
    XmlElement library("library");
    XmlElement style("text-style");
    style.setAttribute("ref", "ts1");
    style.appendText("Hello & <world>");
    library.appendChild(std::move(style));
    library.appendChild(XmlElement("event"));
    root.appendChild(std::move(library));

    EXPECT_EQ(serializeXml(root),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<fcpxml version=\"1.11\">\n"
              "    <resources>\n"
              "        <format id=\"r1\" name=\"FFVideoFormat1080p30\" width=\"1920\"/>\n"
              "    </resources>\n"
              "    <library>\n"
              "        <text-style ref=\"ts1\">Hello &amp; &lt;world&gt;</text-style>\n"
              "        <event/>\n"
              "    </library>\n"
              "</fcpxml>\n");
    EXPECT_EQ(
        serializeXml(root, {.prettyPrint = false, .compactEmptyElements = false, .xmlDeclaration = false}),
        "<fcpxml version=\"1.11\"><resources><format id=\"r1\" name=\"FFVideoFormat1080p30\" "
        "width=\"1920\"></format></resources><library><text-style ref=\"ts1\">Hello &amp; "
        "&lt;world&gt;</text-style><event></event></library></fcpxml>");
}

TEST(XmlElement, SettingAnExistingAttributeKeepsItsPlaceAndRemovingThenSettingMovesItLast) {
    XmlElement clip("asset-clip");
    clip.setAttribute("ref", "r2").setAttribute("offset", "0s").setAttribute("name", "A");
    clip.setAttribute("ref", "r9");
    EXPECT_EQ(serializeXml(clip, {.xmlDeclaration = false}),
              "<asset-clip ref=\"r9\" offset=\"0s\" name=\"A\"/>\n");
    clip.removeAttribute("offset");
    clip.setAttribute("offset", "3600s");
    clip.setAttribute("lane", "1");
    EXPECT_EQ(serializeXml(clip, {.xmlDeclaration = false}),
              "<asset-clip ref=\"r9\" name=\"A\" offset=\"3600s\" lane=\"1\"/>\n");
    EXPECT_EQ(clip.attribute("lane"), "1");
    EXPECT_EQ(clip.attribute("missing"), std::nullopt);
}

TEST(XmlElement, EscapesMarkupAndDropsWhatXmlCannotHold) {
    XmlElement caption("caption");
    // Quotes, markup, a tab and a line break survive (as references in attributes); control
    // characters, U+FFFE and NUL vanish; a lone continuation byte becomes U+FFFD.
    caption.setAttribute(
        "name", std::string("a\"b<c>&d\te\nf\x01g\x1Fh\xEF\xBF\xBEi") + std::string(1, '\0') + "j\x80k");
    caption.appendText(std::string("x\x07y\rz"));
    EXPECT_EQ(serializeXml(caption, {.xmlDeclaration = false}),
              "<caption name=\"a&quot;b&lt;c&gt;&amp;d&#9;e&#10;fghij\xEF\xBF\xBDk\">xy&#13;z</caption>\n");
}

TEST(XmlSafeText, KeepsValidUtf8AndRejectsMalformedSequences) {
    const struct {
        std::string input;
        std::string expected;
    } cases[] = {
        {"Grüße – 日本 🎬", "Grüße – 日本 🎬"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong "/"
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
        {"ab\xE2\x82", "ab\xEF\xBF\xBD\xEF\xBF\xBD"},              // truncated at the end
        {"\x0B\x0C\x7F", "\x7F"},                                  // vertical tab and form feed are not XML
    };
    for (const auto& c : cases) EXPECT_EQ(xmlSafeText(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace vistrel
