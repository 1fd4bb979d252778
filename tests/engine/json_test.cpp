// The depth-limited JSON reader: hostile text refused with a reason, ordinary documents read.
#include <gtest/gtest.h>

#include <string>

#include "engine/Json.h"

namespace {

std::string nested(size_t depth, char open, char close, const std::string& inner = "1") {
    return std::string(depth, open) + inner + std::string(depth, close);
}

// `{"a":{"a":...1...}}` nested `depth` deep.
std::string nestedObjects(size_t depth) {
    std::string s;
    for (size_t i = 0; i < depth; ++i) s += "{\"a\":";
    s += "1";
    s += std::string(depth, '}');
    return s;
}

TEST(Json, hostileTextIsRefusedWithAReasonAndLeavesANullDocument) {
    const struct {
        const char* what;
        std::string text;
        const char* reasonStart;
    } cases[] = {
        {"500,000 arrays deep", nested(500000, '[', ']'), "nesting deeper than 64"},
        {"1,000,000 objects deep", nestedObjects(1000000), "nesting deeper than 64"},
        {"deep and truncated", std::string(1000000, '['), "nesting deeper than 64"},
        {"one past the limit", nested(engine::kJsonMaxDepth + 1, '[', ']'), "nesting deeper than 64"},
        {"empty", "", "The document is empty."},
        {"truncated", "[\"a\", \"b", "Missing a closing quotation mark in string."},
        {"text after the value", "[1] [2]", "The document root must not be followed by other values."},
        {"comment", "[1] // no", "The document root must not be followed by other values."},
        {"trailing comma", "[1,]", "Invalid value."},
        {"not JSON", "lots", "Invalid value."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rapidjson::Document doc;
        doc.SetArray();
        std::string why;
        EXPECT_FALSE(engine::parseJson(doc, c.text, &why));
        EXPECT_TRUE(doc.IsNull());
        EXPECT_EQ(why.rfind(c.reasonStart, 0), 0u) << why;
        EXPECT_NE(why.find(" at offset "), std::string::npos) << why;
    }
}

TEST(Json, documentsUpToTheLimitAndOrdinaryOdditiesAreRead) {
    rapidjson::Document doc;
    ASSERT_TRUE(engine::parseJson(doc, nested(engine::kJsonMaxDepth, '[', ']')));
    const rapidjson::Value* v = &doc;
    for (unsigned i = 0; i < engine::kJsonMaxDepth; ++i) {
        ASSERT_TRUE(v->IsArray());
        v = &(*v)[0];
    }
    EXPECT_EQ(v->GetInt(), 1);

    // A tighter limit for one caller.
    EXPECT_FALSE(engine::parseJson(doc, "[[[1]]]", nullptr, 2));
    EXPECT_TRUE(engine::parseJson(doc, "[[1]]", nullptr, 2));

    // Bytes that are not UTF-8 and escaped NULs inside strings pass through as they are.
    const std::string odd = "{\"k\":\"\xff\xfe\",\"z\":\"a\\u0000b\"}";
    ASSERT_TRUE(engine::parseJson(doc, odd));
    EXPECT_EQ(std::string(doc["k"].GetString(), doc["k"].GetStringLength()), "\xff\xfe");
    EXPECT_EQ(std::string(doc["z"].GetString(), doc["z"].GetStringLength()), std::string("a\0b", 3));

    // The length given counts, not a terminator.
    EXPECT_TRUE(engine::parseJson(doc, "[1]garbage", 3));

    // A document reused after a failure holds the new value only.
    ASSERT_TRUE(engine::parseJson(doc, "[1,2,3]"));
    EXPECT_EQ(doc.Size(), 3u);
}

}  // namespace
