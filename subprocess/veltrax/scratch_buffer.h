#ifndef SUBPROCESS_VELTRAX_SCRATCH_BUFFER_H_
#define SUBPROCESS_VELTRAX_SCRATCH_BUFFER_H_

#include <cstddef>
#include <memory>
#include <new>

// A byte block reused for every frame a page sends to the media library: it
// only grows, so a stream of frames of steady size allocates once.
class ScratchBuffer {
 public:
  // Room for at least `size` bytes; growing drops the old content. Null
  // when `size` bytes cannot be had (the old block is kept).
  unsigned char* Reserve(size_t size) {
    if (size > capacity_) {
      unsigned char* grown = new (std::nothrow) unsigned char[size];
      if (!grown) return nullptr;
      data_.reset(grown);
      capacity_ = size;
    }
    return data_.get();
  }
  size_t capacity() const { return capacity_; }

 private:
  std::unique_ptr<unsigned char[]> data_;
  size_t capacity_ = 0;
};

#endif  // SUBPROCESS_VELTRAX_SCRATCH_BUFFER_H_
