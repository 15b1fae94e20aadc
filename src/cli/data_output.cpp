/*
 * Gathers text in memory and hands it to a descriptor with write, at record ends or once 65536
 * bytes are held. The first failure sticks: later text is dropped and no further write is tried.
 * Destruction flushes, so the descriptor must still be open then.
 */
#include "cli/data_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace cli {

Flushing DataOutput::FlushingFor(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return Flushing::kEveryRecord;
  if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || isatty(fd) != 0) {
    return Flushing::kEveryRecord;
  }
  return Flushing::kWhenFull;
}

DataOutput::DataOutput(int fd, Flushing flushing, std::function<bool()> stopping)
    : fd_(fd), flushing_(flushing), stopping_(std::move(stopping)) {
  buffer_.reserve(kBlock);
}

DataOutput::~DataOutput() { Flush(); }

void DataOutput::Write(std::string_view text) {
  if (error_ != 0) return;
  buffer_ += text;
}

void DataOutput::EndRecord() {
  if (flushing_ == Flushing::kEveryRecord || buffer_.size() >= kBlock) Flush();
}

void DataOutput::Flush() {
  std::size_t done = 0;
  while (error_ == 0 && done < buffer_.size()) {
    const ssize_t written = write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (written < 0) {
      if (errno == EINTR && !(stopping_ && stopping_())) continue;
      error_ = errno;
      break;
    }
    // A write may take only a part: when 60 of 100 bytes go out, the next pass offers the last 40.
    done += static_cast<std::size_t>(written);
  }
  buffer_.clear();
}

}  // namespace cli
