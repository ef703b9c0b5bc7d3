#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>

namespace testsupport {

// Makes a FIFO at `path` and writes into it from a thread of its own, as a program at the other
// end of a pipe would: `head` once, then `tail` again and again until `limit` bytes in all have
// been written or the reader has closed its end. The bytes written tell how far the reader read
// before it gave up: with the FIFO's buffer cut to one page, the writer is never more than a page
// and one write ahead of the reader.
class FifoWriter {
 public:
  FifoWriter(std::string path, std::string head, std::string tail = {}, std::size_t limit = 0);
  ~FifoWriter();
  FifoWriter(const FifoWriter&) = delete;
  FifoWriter& operator=(const FifoWriter&) = delete;

  // Ends the writer once the reader is done, also when no reader ever opened the FIFO, and gives
  // the bytes written. Call it only when the reader has closed the FIFO (or never will open it).
  std::size_t finish();

 private:
  void run();

  std::string path_;
  std::string head_;
  std::string tail_;
  std::size_t limit_;
  std::atomic<std::size_t> written_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace testsupport
