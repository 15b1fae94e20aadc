#pragma once
// EX.dat: the settings of the features the first version did not have, in the line format of the
// other settings files (a flag as its key alone, a number or text as key, TAB, value), so SD.dat
// stays exactly as it was. No file means every setting at its default.
//
// Adding a setting takes a member below and its row in the key table in extra_settings.cpp.

#include <cstdint>
#include <string>
#include <vector>

#include "settings/file_result.h"

namespace settings {

struct ExtraSettings {
  bool CaptureAll = false;  // CAPTUREALL: the endpoint reads every datagram waiting, not one a tick
  std::int32_t LogRows =
      100'000;        // LOGROWS: rows the traffic log keeps (the log keeps it in range)
  bool Echo = false;  // ECHO: every datagram read goes back to its sender at once
  // The link test's probes as last started: LTRATE probes per second, LTSIZE bytes each, LTCOUNT
  // of them (0: until stopped), lost after LTTIMEOUT milliseconds without an echo. The window
  // keeps them within the engine's limits.
  double LinkRate = 10;
  std::int32_t LinkSize = 64;
  double LinkCount = 0;
  std::int32_t LinkTimeoutMs = 1000;
  // LTPROBE: "STAMP" for STAMP probes (RFC 8762); empty (nothing written) for Pellow's own.
  std::string LinkProbe;
  bool LinkStateless = false;  // LTSTATELESS: the STAMP reflector copies the sender's numbers
  std::int32_t LinkDscp = 0;   // LTDSCP: the probes' DSCP, 0 to 63; 0 (not written): unmarked
  bool StampReflect = false;   // STAMPREFLECT: this copy answers STAMP probes

  // The endpoint's reach beyond IPv4 unicast (udp/reach_settings.h), taken at its next start.
  bool Broadcast = false;          // BROADCAST: sends to a broadcast address allowed
  std::string MulticastGroup;      // MCASTGROUP: the group a server joins; empty: none
  std::string MulticastInterface;  // MCASTIF: its interface by name, index or IPv4 address
  std::int32_t MulticastTtl = 0;   // MCASTTTL: a client's group TTL; 0 means 1
  bool MulticastNoLoop = false;    // MCASTNOLOOP: group datagrams not looped back to this host
  bool Ipv6 = false;               // IPV6: one dual-stack socket

  // LOGMB: the megabytes the traffic log keeps at most, 16 to 65536 (a value beyond either is
  // taken as that bound, one that is not a whole number as the default).
  std::int32_t LogMemoryMb = 512;

  // Lines of keys this version does not know, as read, in file order: a newer version's settings
  // survive an older version's save.
  std::vector<std::string> OtherLines;

  bool operator==(const ExtraSettings&) const = default;
};

// The record of the file at path: a key the table knows sets its member (a flag by its presence,
// whatever follows; a whole number by ValLong of its value, or for a bounded one as described at
// its member; a decimal one by ValDouble; a text with the blanks and TABs around it removed, as
// the endpoint reads SD.dat's addresses; the last line of a key wins; keys in any case); any other
// line that is not empty goes to OtherLines. No file there: the defaults. Fails with
// CouldNotOpen(path) only for a file that is there but cannot be read (the record then holds the
// defaults; saving over that file would lose it).
FileResult LoadExtraSettings(const std::string& path, ExtraSettings& record);

// Replaces the file with the record: in table order each setting away from its default (a flag
// that is true, a number that differs, a text that is not empty), then OtherLines, each ended by
// CR LF. A decimal number is written as NumberText gives it, with the usual trailing blank. Saving
// what a load gave gives the same bytes again. When the file cannot be written the previous one
// stays whole and the result is CouldNotSave(path).
FileResult SaveExtraSettings(const std::string& path, const ExtraSettings& record);

}  // namespace settings
