/*
 * Tests ReadUploadBody against three streams. The first is an in-memory stream holding a
 * 40000-byte body with a limit of exactly that size. The second is the same body with a limit one
 * byte smaller. The third is a GObject stream type whose first read gives up to 100 bytes and
 * whose every later read fails. Each case checks the returned status, and that bytes stays empty
 * unless the whole body was read.
 */
#include "libcef/engine/browser/upload_body.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

// A stream that gives 100 bytes and then fails, as a body whose source goes
// away halfway does.
struct FailingStream {
  GInputStream parent;
  bool gave;
};
struct FailingStreamClass {
  GInputStreamClass parent_class;
};
G_DEFINE_TYPE(FailingStream, failing_stream, G_TYPE_INPUT_STREAM)

static gssize FailingRead(GInputStream* stream, void* buffer, gsize count, GCancellable*,
                          GError** error) {
  // The cast holds because the GInputStream parent is the first member, as GObject instance layout
  // requires.
  auto* self = reinterpret_cast<FailingStream*>(stream);
  if (!self->gave) {
    self->gave = true;
    const gsize n = std::min<gsize>(count, 100);
    std::memset(buffer, 'u', n);
    return static_cast<gssize>(n);
  }
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, "the source went away");
  return -1;
}
static void failing_stream_class_init(FailingStreamClass* klass) {
  G_INPUT_STREAM_CLASS(klass)->read_fn = FailingRead;
}
// gave starts false, so each new stream gives its 100 bytes exactly once before failing.
static void failing_stream_init(FailingStream* self) { self->gave = false; }

namespace {

using cef_engine::ReadUploadBody;
using cef_engine::UploadBody;

GInputStream* MemoryStream(const std::string& bytes) {
  // g_memdup2 makes a copy the stream owns and frees with g_free, so the std::string argument may
  // go away first.
  return g_memory_input_stream_new_from_data(g_memdup2(bytes.data(), bytes.size()),
                                             static_cast<gssize>(bytes.size()), g_free);
}

TEST(UploadBodyTest, OnlyAWholeBodyIsAnUploadAndAReadErrorIsNoEnd) {
  const std::string body(40000, 'u');  // more than one read
  GInputStream* whole = MemoryStream(body);
  UploadBody read = ReadUploadBody(whole, body.size());
  g_object_unref(whole);
  EXPECT_EQ(read.status, UploadBody::Status::kWhole);
  EXPECT_EQ(read.bytes, body);

  GInputStream* large = MemoryStream(body);
  // 40000 bytes against a limit of 39999 is one byte over, which must give kTooLarge rather than a
  // truncated body.
  read = ReadUploadBody(large, body.size() - 1);
  g_object_unref(large);
  EXPECT_EQ(read.status, UploadBody::Status::kTooLarge);
  EXPECT_TRUE(read.bytes.empty());

  GInputStream* failing = G_INPUT_STREAM(g_object_new(failing_stream_get_type(), nullptr));
  read = ReadUploadBody(failing, body.size());
  g_object_unref(failing);
  EXPECT_EQ(read.status, UploadBody::Status::kReadFailed);
  EXPECT_TRUE(read.bytes.empty());
}

}  // namespace
