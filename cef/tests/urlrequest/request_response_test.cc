/*
 * Checks the value types that URL requests carry: a request's method default and its reset by
 * Set(), header replacement that ignores case, post-data elements that keep bytes exactly, and a
 * response's header lookup that ignores case. None of the tests needs a network or a message loop.
 */
#include <gtest/gtest.h>

#include <string>

#include "include/cef_request.h"
#include "include/cef_response.h"

namespace {

// Builds a body with one byte element per piece, in the given order; an empty list gives a body
// with no elements.
CefRefPtr<CefPostData> PostDataOf(std::initializer_list<std::string> pieces) {
  CefRefPtr<CefPostData> data = CefPostData::Create();
  for (const std::string& piece : pieces) {
    CefRefPtr<CefPostDataElement> element = CefPostDataElement::Create();
    element->SetToBytes(piece.size(), piece.data());
    data->AddElement(element);
  }
  return data;
}

// Before any SetMethod, the method follows the body: GET without one, POST with one. An explicit
// method then wins. Set() replaces URL, method, body and headers together, so passing nullptr
// clears the body.
TEST(CefRequestTest, MethodDefaultsFollowTheBodyUntilOneIsSet) {
  CefRefPtr<CefRequest> request = CefRequest::Create();
  EXPECT_EQ(request->GetMethod(), "GET");
  request->SetPostData(PostDataOf({"a=1"}));
  EXPECT_EQ(request->GetMethod(), "POST");
  request->SetMethod("PUT");
  EXPECT_EQ(request->GetMethod(), "PUT");

  CefRequest::HeaderMap headers{{"Accept", "text/html"}};
  request->Set("https://example.test/x", "GET", nullptr, headers);
  EXPECT_EQ(request->GetURL(), "https://example.test/x");
  EXPECT_EQ(request->GetMethod(), "GET");
  EXPECT_FALSE(request->GetPostData());
  CefRequest::HeaderMap got;
  request->GetHeaderMap(got);
  EXPECT_EQ(got, headers);
  // Fields that Set() does not take keep their defaults.
  EXPECT_EQ(request->GetResourceType(), RT_SUB_RESOURCE);
  EXPECT_EQ(request->GetIdentifier(), 0u);
}

TEST(CefRequestTest, SetHeaderByNameMatchesNamesWithoutCase) {
  CefRefPtr<CefRequest> request = CefRequest::Create();
  request->SetHeaderMap({{"X-Token", "a"}, {"x-token", "b"}, {"Accept", "*/*"}});

  // With overwrite false, a header already present under any case keeps all its values, so the map
  // still holds 3 entries.
  request->SetHeaderByName("X-TOKEN", "kept?", false);
  CefRequest::HeaderMap got;
  request->GetHeaderMap(got);
  EXPECT_EQ(got.size(), 3u) << "a present header is left alone without overwrite";

  // With overwrite true, every entry whose name matches without case is removed and one entry is
  // added under the name as passed. The two token entries therefore become a single X-TOKEN.
  request->SetHeaderByName("X-TOKEN", "c", true);
  request->GetHeaderMap(got);
  EXPECT_EQ(got, (CefRequest::HeaderMap{{"Accept", "*/*"}, {"X-TOKEN", "c"}}));

  // Without overwrite, a header that is absent is still added.
  request->SetHeaderByName("Origin", "o", false);
  request->GetHeaderMap(got);
  EXPECT_EQ(got.count("Origin"), 1u);
}

TEST(CefPostDataTest, ElementsKeepBytesIncludingZeros) {
  // The explicit length keeps the embedded zero byte; built from the literal alone, the string
  // would end at it.
  const std::string binary("a\0b\xff", 4);
  CefRefPtr<CefPostDataElement> element = CefPostDataElement::Create();
  EXPECT_EQ(element->GetType(), PDE_TYPE_EMPTY);
  element->SetToBytes(binary.size(), binary.data());
  EXPECT_EQ(element->GetType(), PDE_TYPE_BYTES);
  ASSERT_EQ(element->GetBytesCount(), 4u);
  char out[8] = {};
  // GetBytes copies the smaller of the asked and stored sizes: 2 of 4 here, then all 4 into the
  // 8-byte buffer.
  EXPECT_EQ(element->GetBytes(2, out), 2u) << "copies no more than asked";
  EXPECT_EQ(element->GetBytes(sizeof(out), out), 4u);
  EXPECT_EQ(std::string(out, 4), binary);
  element->SetToEmpty();
  EXPECT_EQ(element->GetType(), PDE_TYPE_EMPTY);
  EXPECT_EQ(element->GetBytesCount(), 0u);

  CefRefPtr<CefPostData> data = CefPostData::Create();
  CefRefPtr<CefPostDataElement> first = CefPostDataElement::Create();
  EXPECT_TRUE(data->AddElement(first));
  // The same element object is refused a second time, but a second, distinct empty element is
  // accepted, so the count is 2.
  EXPECT_FALSE(data->AddElement(first)) << "an element is in a body once";
  EXPECT_TRUE(data->AddElement(CefPostDataElement::Create()));
  EXPECT_EQ(data->GetElementCount(), 2u);
  EXPECT_TRUE(data->RemoveElement(first));
  EXPECT_FALSE(data->RemoveElement(first));
  data->RemoveElements();
  EXPECT_EQ(data->GetElementCount(), 0u);
}

TEST(CefResponseTest, GetHeaderFindsTheFirstValueWithoutCase) {
  CefRefPtr<CefResponse> response = CefResponse::Create();
  EXPECT_EQ(response->GetStatus(), 0);
  EXPECT_EQ(response->GetError(), ERR_NONE);
  response->SetHeaderMap(
      {{"Content-Type", "text/html"}, {"Set-Cookie", "a=1"}, {"set-cookie", "b=2"}});
  EXPECT_EQ(response->GetHeader("content-type"), "text/html");
  // Two Set-Cookie entries differ only in case, and the lookup returns the first of them, "a=1".
  EXPECT_EQ(response->GetHeader("SET-COOKIE"), "a=1");
  // A missing header reads as an empty string.
  EXPECT_TRUE(response->GetHeader("Location").empty());
}

}  // namespace
