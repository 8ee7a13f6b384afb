#ifndef SUBPROCESS_VELTRAX_FRAME_BLOCK_POOL_H_
#define SUBPROCESS_VELTRAX_FRAME_BLOCK_POOL_H_

#include <cstddef>
#include <mutex>
#include <vector>

// Byte blocks for the frames the media library hands to the page. A frame is
// copied into a block on the library's thread and the page's ArrayBuffer
// adopts the block; when the script frees the buffer the block comes back
// and a later frame of the same size reuses it. A reused block is already
// mapped in, where the first write to a fresh block of a video frame's size
// faults on every page. Blocks are taken on the library's threads and given
// back on the renderer's, so every operation is locked.
class FrameBlockPool {
 public:
  // Keeps at most `blocks_per_size` free blocks of each size and
  // `max_free_bytes` in all; the oldest free blocks go first.
  FrameBlockPool(size_t blocks_per_size, size_t max_free_bytes);
  ~FrameBlockPool();
  FrameBlockPool(const FrameBlockPool&) = delete;
  FrameBlockPool& operator=(const FrameBlockPool&) = delete;

  // The pool of the library's frames. Never destroyed: the script frees
  // buffers until the process ends.
  static FrameBlockPool& ForFrames();

  // A block of `size` (> 0) bytes, content undefined; a free one of that
  // size when there is one. Throws std::bad_alloc when none can be had.
  unsigned char* Take(size_t size);
  // Gives back a block that Take(`size`) answered; null is ignored.
  void Give(unsigned char* block, size_t size);

  // What the pool keeps for reuse now.
  size_t free_blocks();
  size_t free_bytes();

 private:
  struct FreeBlock {
    unsigned char* data;
    size_t size;
  };

  const size_t blocks_per_size_;
  const size_t max_free_bytes_;
  std::mutex mutex_;
  std::vector<FreeBlock> free_;  // the most recently given back last
  size_t free_bytes_ = 0;
};

#endif  // SUBPROCESS_VELTRAX_FRAME_BLOCK_POOL_H_
