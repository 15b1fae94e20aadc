#pragma once
// Where the data lines go (stdout): records written whole, and flushed as each is complete when
// the output is a pipe, a terminal or a socket, so that `pellow-cli listen ... | grep` sees every
// line as it comes; into a file (or /dev/null) in large blocks instead.

#include <functional>
#include <string>
#include <string_view>

namespace cli {

enum class Flushing { kEveryRecord, kWhenFull };

class DataOutput {
 public:
  // Every record for a pipe, a terminal or a socket; when full for anything else.
  static Flushing FlushingFor(int fd);

  // stopping: asked when a write was interrupted by a signal; true gives the write up (a reader
  // that stopped reading must not keep the command from ending).
  DataOutput(int fd, Flushing flushing, std::function<bool()> stopping = {});
  ~DataOutput();  // flushes what is left
  DataOutput(const DataOutput&) = delete;
  DataOutput& operator=(const DataOutput&) = delete;

  void Write(std::string_view text);
  // A record (a datagram's line or lines) is complete.
  void EndRecord();
  void Flush();

  // The errno of the first write that failed (EPIPE when the reader went away); 0 while all is
  // well. Nothing more is written after a failure.
  int Error() const { return error_; }

 private:
  static constexpr std::size_t kBlock = 1 << 16;

  int fd_;
  Flushing flushing_;
  std::function<bool()> stopping_;
  std::string buffer_;
  int error_ = 0;
};

}  // namespace cli
