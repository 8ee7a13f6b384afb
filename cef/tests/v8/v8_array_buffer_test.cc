#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "cef/tests/v8/v8_test_fixture.h"

namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Records the blocks it gets back and the threads they come back on.
class RecordingRelease : public CefV8ArrayBufferReleaseCallback {
 public:
  void ReleaseBuffer(void* buffer) override {
    std::lock_guard<std::mutex> lock(mutex_);
    blocks_.push_back(buffer);
    threads_.push_back(std::this_thread::get_id());
  }
  std::vector<void*> blocks() {
    std::lock_guard<std::mutex> lock(mutex_);
    return blocks_;
  }
  std::vector<std::thread::id> threads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
  }

 private:
  std::mutex mutex_;
  std::vector<void*> blocks_;
  std::vector<std::thread::id> threads_;
  IMPLEMENT_REFCOUNTING(RecordingRelease);
};

class V8ArrayBufferTest : public V8Test {
 protected:
  // Hands |length| bytes at |block| to the script as the global |name|.
  void Adopt(const char* name, void* block, size_t length) {
    CefRefPtr<CefV8Value> buffer = CefV8Value::CreateArrayBuffer(block, length, release_);
    ASSERT_TRUE(buffer);
    ASSERT_TRUE(context_->GetGlobal()->SetValue(name, buffer, V8_PROPERTY_ATTRIBUTE_NONE));
  }

  // Lets the script allocate until |done| holds (or a generous bound is
  // reached), so that its collector runs; the loop of this thread is pumped
  // in between for releases posted to it.
  bool CollectUntil(const std::function<bool()>& done) {
    for (int round = 0; round < 400 && !done(); ++round) {
      Run("for (var i = 0; i < 16; ++i) new ArrayBuffer(1 << 20); 0");
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
    }
    return done();
  }

  CefRefPtr<RecordingRelease> release_ = new RecordingRelease;
};

TEST_F(V8ArrayBufferTest, TheScriptWorksOnTheBlockItself) {
  unsigned char block[] = {1, 2, 3, 250};
  CefRefPtr<CefV8Value> buffer = CefV8Value::CreateArrayBuffer(block, sizeof(block), release_);
  ASSERT_TRUE(buffer);
  EXPECT_TRUE(buffer->IsArrayBuffer());
  EXPECT_EQ(buffer->GetArrayBufferByteLength(), 4u);
  EXPECT_EQ(buffer->GetArrayBufferData(), block);
  context_->GetGlobal()->SetValue("buf", buffer, V8_PROPERTY_ATTRIBUTE_NONE);
  EXPECT_EQ(RunString("Array.from(new Uint8Array(buf)).join()"), "1,2,3,250");
  Run("new Uint8Array(buf)[1] = 42");
  EXPECT_EQ(block[1], 42);

  buffer = nullptr;
  EXPECT_TRUE(release_->blocks().empty());
  DestroyScript();
  EXPECT_THAT(release_->blocks(), ElementsAre(block));
}

TEST_F(V8ArrayBufferTest, CollectorGivesBackWhatTheScriptDroppedAndKeepsTheRest) {
  std::vector<unsigned char> kept(64, 7), dropped(64, 9);
  Adopt("kept", kept.data(), kept.size());
  Adopt("dropped", dropped.data(), dropped.size());
  Run("dropped = null");

  ASSERT_TRUE(CollectUntil([&] { return !release_->blocks().empty(); }));
  EXPECT_THAT(release_->blocks(), ElementsAre(dropped.data()));
  EXPECT_EQ(RunString("String(new Uint8Array(kept).every(b => b === 7))"), "true");

  DestroyScript();
  EXPECT_THAT(release_->blocks(), ElementsAre(dropped.data(), kept.data()));
}

// The collector frees some buffers on a thread of its own, now and then (in
// most runs of this test at least once); the callback still sees every block
// once, on the thread of the context.
TEST_F(V8ArrayBufferTest, EveryBlockComesBackOnceOnTheContextThread) {
  constexpr int kBlocks = 1000;
  constexpr int kRounds = 10;  // each block is handed over this many times
  constexpr size_t kSize = 256 * 1024;
  // Never touched: the script only passes the buffers on.
  std::unique_ptr<unsigned char[]> blocks(new unsigned char[kBlocks * kSize]);
  std::vector<void*> handed;
  for (int i = 0; i < kBlocks * kRounds; ++i) {
    handed.push_back(blocks.get() + (i % kBlocks) * kSize);
    Adopt("frame", handed.back(), kSize);
    Run("frame.byteLength");  // time in the script gives the collector's thread its turns
  }
  Run("frame = null");
  CollectUntil([&] { return release_->blocks().size() == handed.size(); });
  DestroyScript();

  std::vector<void*> released = release_->blocks();
  std::sort(released.begin(), released.end());
  std::sort(handed.begin(), handed.end());
  EXPECT_EQ(released, handed);
  EXPECT_THAT(release_->threads(), Each(std::this_thread::get_id()));
}

TEST_F(V8ArrayBufferTest, EmptyBuffersAreUsableNotDetached) {
  unsigned char byte = 5;
  for (unsigned char* block : {static_cast<unsigned char*>(nullptr), &byte}) {
    CefRefPtr<CefV8Value> empty = CefV8Value::CreateArrayBuffer(block, 0, release_);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->IsArrayBuffer());
    EXPECT_EQ(empty->GetArrayBufferByteLength(), 0u);
    context_->GetGlobal()->SetValue("empty", empty, V8_PROPERTY_ATTRIBUTE_NONE);
    // A detached buffer would throw in both.
    EXPECT_EQ(RunString("new Uint8Array(empty).length + ',' + empty.slice(0).byteLength"), "0,0");
  }
  DestroyScript();
  EXPECT_THAT(release_->blocks(), UnorderedElementsAre(nullptr, &byte));
}

TEST_F(V8ArrayBufferTest, RefusedBlocksStayWithTheCaller) {
  unsigned char byte = 5;
  EXPECT_FALSE(CefV8Value::CreateArrayBuffer(&byte, 1, nullptr));
  EXPECT_FALSE(CefV8Value::CreateArrayBuffer(nullptr, 4, release_));
  ASSERT_TRUE(context_->Exit());
  EXPECT_FALSE(CefV8Value::CreateArrayBuffer(&byte, 1, release_));
  DestroyScript();
  EXPECT_TRUE(release_->blocks().empty());
}

}  // namespace
