/*
 * Gathers the bytes of one datagram from text, hex or a file, and refuses more than a datagram can
 * carry. Each kind sets both the bytes and the name an error uses for them, and then all meet the
 * same size check. An empty source is no error and gives an empty payload.
 */
#include "cli/payload.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace cli {

namespace {

// Up to one byte more than a datagram carries: enough to tell that it is too much.
Checked<std::string> ReadAll(int fd, const std::string& name) {
  std::string bytes;
  char block[1 << 14];
  // Stopping past the limit keeps an endless input from filling memory. Four full blocks make
  // 65536 bytes, over 65507, so the loop ends there without looking for the end of the file.
  while (bytes.size() <= kLargestDatagram) {
    const ssize_t got = read(fd, block, sizeof block);
    if (got == 0) return bytes;
    if (got < 0) {
      // A signal that interrupts the read is no failure, so it is tried again.
      if (errno == EINTR) continue;
      return Checked<std::string>::Fail("cannot read " + name + ": " + std::strerror(errno));
    }
    bytes.append(block, static_cast<std::size_t>(got));
  }
  return bytes;
}

}  // namespace

Checked<std::string> ReadPayload(const PayloadSource& source, int stdinFd) {
  std::string bytes;
  std::string name = "TEXT";
  switch (source.kind) {
    case PayloadSource::Kind::kText:
      bytes = CommandLineBytes(source.value, source.encoding);
      break;
    case PayloadSource::Kind::kHex: {
      const Checked<std::string> parsed = ParseHex(source.value, "--hex");
      if (!parsed) return parsed;
      bytes = *parsed;
      name = "--hex";
      break;
    }
    case PayloadSource::Kind::kFile: {
      const bool standardInput = source.value == "-";
      name = standardInput ? std::string("stdin") : "'" + source.value + "'";
      const int fd = standardInput ? stdinFd : open(source.value.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0)
        return Checked<std::string>::Fail("cannot open " + name + ": " + std::strerror(errno));
      Checked<std::string> read = ReadAll(fd, name);
      // Closed before the result is looked at, so a failed read releases the file too; its reason
      // already holds the errno text. stdinFd belongs to the caller and stays open.
      if (!standardInput) close(fd);
      if (!read) return read;
      bytes = *read;
      break;
    }
  }
  // Measured after conversion and hex parsing, so the limit is on the bytes to be sent, not on the
  // characters typed. Exactly 65507 still passes.
  if (bytes.size() > kLargestDatagram) {
    return Checked<std::string>::Fail(name + " holds more than the " +
                                      std::to_string(kLargestDatagram) +
                                      " bytes one datagram carries");
  }
  return bytes;
}

}  // namespace cli
