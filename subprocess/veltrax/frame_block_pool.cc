#include "subprocess/veltrax/frame_block_pool.h"

#include <algorithm>

FrameBlockPool::FrameBlockPool(size_t blocks_per_size, size_t max_free_bytes)
    : blocks_per_size_(blocks_per_size), max_free_bytes_(max_free_bytes) {}

FrameBlockPool::~FrameBlockPool() {
  for (const FreeBlock& block : free_) delete[] block.data;
}

FrameBlockPool& FrameBlockPool::ForFrames() {
  // A video stream's frames come back in bursts, when the script's collector
  // runs (every several frames); eight cover such a burst at 640x480.
  static FrameBlockPool* pool = new FrameBlockPool(8, 32u << 20);
  return *pool;
}

unsigned char* FrameBlockPool::Take(size_t size) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = free_.rbegin(); it != free_.rend(); ++it) {
      if (it->size != size) continue;
      unsigned char* data = it->data;
      free_bytes_ -= size;
      free_.erase(std::next(it).base());
      return data;
    }
  }
  return new unsigned char[size];
}

void FrameBlockPool::Give(unsigned char* block, size_t size) {
  if (!block) return;
  std::vector<unsigned char*> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const size_t same_size = static_cast<size_t>(std::count_if(
        free_.begin(), free_.end(), [size](const FreeBlock& b) { return b.size == size; }));
    if (same_size >= blocks_per_size_ || size > max_free_bytes_) {
      dropped.push_back(block);
    } else {
      // Room for it: the oldest free blocks make way.
      auto oldest = free_.begin();
      while (free_bytes_ + size > max_free_bytes_) {
        free_bytes_ -= oldest->size;
        dropped.push_back(oldest->data);
        ++oldest;
      }
      free_.erase(free_.begin(), oldest);
      free_.push_back({block, size});
      free_bytes_ += size;
    }
  }
  // Freed outside the lock: a large block goes back to the system.
  for (unsigned char* data : dropped) delete[] data;
}

size_t FrameBlockPool::free_blocks() {
  std::lock_guard<std::mutex> lock(mutex_);
  return free_.size();
}

size_t FrameBlockPool::free_bytes() {
  std::lock_guard<std::mutex> lock(mutex_);
  return free_bytes_;
}
