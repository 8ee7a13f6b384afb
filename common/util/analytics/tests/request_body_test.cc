#include "common/util/analytics/request_body.h"

#include <gtest/gtest.h>

#include "common/util/analytics/tests/loopback_collector.h"

namespace analytics {
namespace {

TEST(BatchTest, JoinsRecordsInBrackets) {
  EXPECT_EQ(BuildBatch({}), "[]");
  EXPECT_EQ(BuildBatch({"{\"a\":1}"}), "[{\"a\":1}]");
  EXPECT_EQ(BuildBatch({"{}", "{}", "{}"}), "[{},{},{}]");
}

TEST(RequestBodyTest, DecodesBackToTheExactBatch) {
  // Sizes around the 32 KiB output step and beyond, with bytes that make
  // Base64 use "+", "/" and padding.
  for (size_t size : {0ul, 1ul, 2ul, 1000ul, 40000ul, 300000ul}) {
    std::string batch;
    batch.reserve(size);
    std::uint32_t x = 12345;
    for (size_t i = 0; i < size; ++i) {
      x = x * 1103515245u + 12345u;
      batch.push_back(static_cast<char>(x >> 24));
    }
    auto body = BuildRequestBody(batch);
    ASSERT_TRUE(body);
    EXPECT_EQ(analytics_test::DecodeRequestBody(*body), batch) << "size " << size;
  }
}

TEST(RequestBodyTest, GzipIsAtMaximumCompression) {
  auto gz = GzipCompress("[{\"event\":\"app_start_onlineclassroom\"}]");
  ASSERT_TRUE(gz);
  ASSERT_GT(gz->size(), 10u);
  EXPECT_EQ(static_cast<unsigned char>((*gz)[0]), 0x1f);
  EXPECT_EQ(static_cast<unsigned char>((*gz)[1]), 0x8b);
  EXPECT_EQ(static_cast<unsigned char>((*gz)[2]), 8);  // deflate
  EXPECT_EQ(static_cast<unsigned char>((*gz)[8]), 2);  // "slowest, best" flag of level 9
}

TEST(RequestBodyTest, PercentEncodesBase64SymbolsInUpperCaseHex) {
  // 0xfb 0xff 0xbf encodes as "+/+/"; one byte more needs "==" padding.
  EXPECT_EQ(EncodeBase64ForForm("\xfb\xff\xbf"), "%2B%2F%2B%2F");
  EXPECT_EQ(EncodeBase64ForForm("\xfb\xff\xbf\x01"), "%2B%2F%2B%2FAQ%3D%3D");
  EXPECT_EQ(EncodeBase64ForForm("Man"), "TWFu");
}

}  // namespace
}  // namespace analytics
