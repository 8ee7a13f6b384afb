/*
 * Checks that a CefProcessMessage keeps its name and a mutable argument list, and that Copy gives
 * a deep, independent copy.
 */
#include "include/cef_process_message.h"

#include <gtest/gtest.h>

TEST(CefProcessMessage, CarriesNameAndItsOwnArgumentList) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("msg_set_cookie");
  EXPECT_EQ(message->GetName(), CefString("msg_set_cookie"));
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  args->SetInt(0, 4);
  args->SetString(1, "name");
  EXPECT_EQ(message->GetArgumentList()->GetInt(0), 4);

  CefRefPtr<CefProcessMessage> copy = message->Copy();
  EXPECT_EQ(copy->GetName(), message->GetName());
  EXPECT_TRUE(copy->GetArgumentList()->IsEqual(args));
  // The copy keeps 4 after the original changes. Index 3 was never set, so it reads as an empty
  // string.
  args->SetInt(0, 5);
  EXPECT_EQ(copy->GetArgumentList()->GetInt(0), 4);
  // Reading what a sender did not set yields the defaults.
  EXPECT_EQ(copy->GetArgumentList()->GetString(3), CefString(""));
}
