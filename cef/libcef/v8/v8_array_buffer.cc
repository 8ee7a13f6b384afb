// ArrayBuffers that adopt a caller's block as their storage.

#include <atomic>
#include <memory>
#include <thread>
#include <utility>

#include "include/cef_v8.h"
#include "libcef/v8/v8_context_impl.h"
#include "libcef/v8/v8_value_impl.h"

namespace {

// What the script's collector gets back when it frees an adopted buffer.
// It holds the caller's callback and nothing of the script, so the buffer
// cannot keep itself alive through it.
struct AdoptedBlock {
  AdoptedBlock(void* block, CefRefPtr<CefV8ArrayBufferReleaseCallback> release,
               const CefV8ContextImpl& context)
      : buffer(block),
        callback(std::move(release)),
        owner_loop(g_main_context_ref(context.owner_loop())),
        owner_thread(context.owner_thread()) {}
  ~AdoptedBlock() { g_main_context_unref(owner_loop); }
  AdoptedBlock(const AdoptedBlock&) = delete;
  AdoptedBlock& operator=(const AdoptedBlock&) = delete;

  void* const buffer;  // as the caller handed it over
  const CefRefPtr<CefV8ArrayBufferReleaseCallback> callback;
  GMainContext* const owner_loop;
  const std::thread::id owner_thread;
  // Set once the script owns the block. A creation that fails frees the
  // buffer at once, and then the caller keeps the block.
  std::atomic<bool> adopted{false};
};

gboolean ReleaseOnOwner(gpointer data) {
  std::unique_ptr<AdoptedBlock> block(static_cast<AdoptedBlock*>(data));
  block->callback->ReleaseBuffer(block->buffer);
  return G_SOURCE_REMOVE;
}

// The collector frees buffers on the script's thread or on a collector
// thread of its own; the caller's callback always runs on the former. A
// posted release does not wait for the loop to go idle: a busy renderer
// would otherwise hold on to the blocks.
void OnBufferFreed(gpointer data) {
  auto* block = static_cast<AdoptedBlock*>(data);
  if (!block->adopted.load(std::memory_order_acquire)) {
    delete block;
  } else if (std::this_thread::get_id() == block->owner_thread) {
    ReleaseOnOwner(block);
  } else {
    PostToLoop(block->owner_loop, &ReleaseOnOwner, block, G_PRIORITY_DEFAULT);
  }
}

// The storage of empty buffers handed over without a block: the engine
// takes a buffer without storage as detached, and never touches the bytes of
// an empty one.
unsigned char g_empty_storage[1];

}  // namespace

CefRefPtr<CefV8Value> CefV8Value::CreateArrayBuffer(
    void* buffer, size_t length, CefRefPtr<CefV8ArrayBufferReleaseCallback> release_callback) {
  CefV8ContextImpl* context = CefV8ContextImpl::Current();
  if (!context || !context->js() || !release_callback || (!buffer && length)) return nullptr;
  auto* block = new AdoptedBlock(buffer, std::move(release_callback), *context);
  JSCValue* value = jsc_value_new_array_buffer(context->js(), buffer ? buffer : g_empty_storage,
                                               length, &OnBufferFreed, block);
  if (!value) {
    // OnBufferFreed has already dropped the record.
    jsc_context_clear_exception(context->js());
    return nullptr;
  }
  block->adopted.store(true, std::memory_order_release);
  return new CefV8ValueImpl(context, value);
}
