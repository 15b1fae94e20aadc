#include "cli/capture_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "capture/pcap_part.h"
#include "capture/pcap_stream.h"
#include "platform/files/save_rule.h"

namespace cli {
namespace {

std::string CannotWrite(const std::string& path, const std::string& reason) {
  return "cannot write the capture file '" + path + "': " + reason;
}

std::string PlantedLink(const std::string& path, const char* reason = files::kPlantedLinkReason) {
  return "Could Not Save " + path + ": " + reason + ".";
}

}  // namespace

CaptureFile::CaptureFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}

ssize_t CaptureFile::Collect(void* cookie, const char* bytes, std::size_t size) {
  static_cast<CaptureFile*>(cookie)->waiting_.append(bytes, size);
  return static_cast<ssize_t>(size);
}

Checked<std::unique_ptr<CaptureFile>> CaptureFile::Open(const std::string& path) {
  using Result = Checked<std::unique_ptr<CaptureFile>>;
  std::string missing;
  if (capture::LoadPcap(missing) == nullptr) return Result::Fail(CannotWrite(path, missing));
  const result::Result<std::string> target = files::SaveTarget(path);
  if (!target) return Result::Fail(PlantedLink(path), target.SystemError());
  // In a folder others may write, the file is opened without following a link that appeared
  // since the look above.
  const bool shared = files::OthersMayWrite(files::FolderOf(*target));
  struct stat existing {};
  if (lstat(target->c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
      ((existing.st_mode & 0222) == 0 || access(target->c_str(), W_OK) != 0)) {
    return Result::Fail(CannotWrite(path, std::strerror(EACCES)), EACCES);
  }
  // Not cut short on opening: what was opened is looked at first, on the descriptor itself, so
  // nothing can be swapped in between the look and the write.
  const int fd =
      open(target->c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (shared ? O_NOFOLLOW : 0), 0666);
  if (fd < 0 && errno == ELOOP) return Result::Fail(PlantedLink(path), ELOOP);
  if (fd < 0) return Result::Fail(CannotWrite(path, std::strerror(errno)), errno);
  struct stat opened {};
  if (fstat(fd, &opened) != 0) {
    const int error = errno;
    close(fd);
    return Result::Fail(CannotWrite(path, std::strerror(error)), error);
  }
  // A file with another name in a folder others may write may be someone else's file, linked
  // there so that the capture overwrites it: refused untouched, as a planted symbolic link is.
  if (shared && S_ISREG(opened.st_mode) && opened.st_nlink > 1) {
    close(fd);
    return Result::Fail(PlantedLink(path, files::kPlantedHardLinkReason), EMLINK);
  }
  // Only a regular file is cut short (a device such as /dev/null takes its writes as it is).
  if (S_ISREG(opened.st_mode) && ftruncate(fd, 0) != 0) {
    const int error = errno;
    close(fd);
    return Result::Fail(CannotWrite(path, std::strerror(error)), error);
  }
  std::unique_ptr<CaptureFile> file(new CaptureFile(path, fd));
  const cookie_io_functions_t functions{nullptr, &CaptureFile::Collect, nullptr, nullptr};
  file->stream_ = fopencookie(file.get(), "wb", functions);
  int error = 0;
  if (file->stream_ != nullptr) file->pcap_ = capture::PcapStream::OnStream(file->stream_, error);
  if (!file->pcap_) return Result::Fail(CannotWrite(path, std::strerror(error != 0 ? error : EIO)));
  // The header waits with the first records: a file that takes nothing (a full disk) is told as
  // a write that failed, as the records' would be.
  std::fflush(file->stream_);
  file->due_ = Clock::now() + kLongestWait;
  return file;
}

CaptureFile::~CaptureFile() {
  HandOver();
  pcap_.reset();
  if (stream_ != nullptr) std::fclose(stream_);
  close(fd_);
}

void CaptureFile::Put(const capture::LoggedDatagram& row) {
  if (error_ != 0) return;
  pcap_->Write(row);
  // The record's bytes into waiting_ at once, so that it holds whole records only.
  std::fflush(stream_);
  Waiting(1);
}

void CaptureFile::PutMany(std::span<const capture::LoggedDatagram> rows) {
  if (error_ != 0 || rows.empty()) return;
  for (const capture::LoggedDatagram& row : rows) pcap_->Write(row);
  // Flushed once after the last: waiting_ holds whole records again before anyone hands over.
  std::fflush(stream_);
  Waiting(rows.size());
}

void CaptureFile::Waiting(std::size_t added) {
  if (waiting_.empty()) return;
  records_ += added;
  if (due_ == Clock::time_point::max()) due_ = Clock::now() + kLongestWait;
  if (records_ >= kMostWaiting) HandOver();
}

void CaptureFile::HandOverIfDue() {
  if (Clock::now() >= due_) HandOver();
}

void CaptureFile::HandOver() {
  std::size_t done = 0;
  while (error_ == 0 && done < waiting_.size()) {
    const ssize_t written = write(fd_, waiting_.data() + done, waiting_.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      error_ = written < 0 ? errno : EIO;
      break;
    }
    done += static_cast<std::size_t>(written);
  }
  waiting_.clear();
  records_ = 0;
  due_ = Clock::time_point::max();
}

}  // namespace cli
