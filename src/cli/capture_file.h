#pragma once
// pellow-cli's capture file (--pcap): written in place as datagrams come, so that it can be read
// while the command runs, and streamed: every record is handed to the kernel (write(2)) within
// 100 ms of its datagram, or once 1,024 wait, and only whole records, so a kill -9 leaves a valid
// file that misses at most the records of its last 100 ms.
//
// Opening follows the rule of every writer (platform/files/save_rule.h): a symbolic link in a
// folder others may write is never followed (refused with the same text as the window's saves),
// and a read-only file is not overwritten, as the window's save refuses it.

#include <chrono>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

#include "capture/datagram.h"
#include "cli/checked.h"

namespace capture {
class PcapStream;
}

namespace cli {

class CaptureFile {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kLongestWait{100};
  static constexpr std::size_t kMostWaiting = 1024;

  // The file at path, made or emptied, its header handed over; the reason for stderr when it
  // cannot be.
  static Checked<std::unique_ptr<CaptureFile>> Open(const std::string& path);
  ~CaptureFile();  // hands over what waits
  CaptureFile(const CaptureFile&) = delete;
  CaptureFile& operator=(const CaptureFile&) = delete;

  void Put(const capture::LoggedDatagram& row);
  // Many rows at once (a batch sent at a rate): the stream is flushed once for them all.
  void PutMany(std::span<const capture::LoggedDatagram> rows);
  // When what waits must be handed over at the latest; Clock::time_point::max() when nothing
  // waits. A command's waits end by then and call HandOverIfDue.
  Clock::time_point Due() const { return due_; }
  void HandOverIfDue();
  // Every waiting record to the kernel now.
  void HandOver();

  // The errno of the first write that failed; 0 while all is well. Nothing more is written then.
  int Error() const { return error_; }
  const std::string& Path() const { return path_; }

 private:
  CaptureFile(std::string path, int fd);
  static ssize_t Collect(void* cookie, const char* bytes, std::size_t size);
  // After records were written and flushed: counts them and hands over when due by count.
  void Waiting(std::size_t added);

  std::string path_;
  int fd_;
  std::FILE* stream_ = nullptr;
  std::unique_ptr<capture::PcapStream> pcap_;
  std::string waiting_;  // whole records, not yet handed over
  std::size_t records_ = 0;
  Clock::time_point due_ = Clock::time_point::max();
  int error_ = 0;
};

}  // namespace cli
