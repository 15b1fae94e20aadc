#pragma once
// A capture file (.pcap: libpcap's format, link type RAW) written a row at a time: each row one
// packet with its IP and UDP headers rebuilt (SynthesizePacket), stamped with the row's time to
// the microsecond; rows of failed sends are left out, as they never reached the wire. Written
// straight to its path, so that what was written before a process ended stays readable; SavePcap
// writes the same packets through a replacement file instead. libpcap comes from its part
// (capture/pcap_part.h): a caller that tells the operator why asks LoadPcap first.

#include <cstdio>
#include <memory>
#include <string>

#include "capture/datagram.h"

namespace capture {

class PcapStream {
 public:
  // A new file at path (one there is replaced), its header written. Nothing, with errno's value
  // in error, when it cannot be made (ENOENT when libpcap's part cannot be loaded).
  static std::unique_ptr<PcapStream> Create(const std::string& path, int& error);
  // On a stream the caller opened and closes itself.
  static std::unique_ptr<PcapStream> OnStream(std::FILE* stream, int& error);
  ~PcapStream();  // closes the file that Create made
  PcapStream(const PcapStream&) = delete;
  PcapStream& operator=(const PcapStream&) = delete;

  void Write(const LoggedDatagram& row);

  // Hands what was written to the system. False, with errno's value in error, when a write so
  // far failed.
  bool Flush(int& error);

 private:
  struct Handles;
  explicit PcapStream(std::unique_ptr<Handles> handles);
  std::unique_ptr<Handles> handles_;
};

}  // namespace capture
