#include "capture/peer_texts.h"

#include <array>
#include <charconv>
#include <cstdio>

#include "platform/files/replacement_file.h"
#include "platform/files/save_rule.h"

namespace capture {
namespace {

constexpr std::array<std::string_view, kPeerColumns> kKeys = {
    "peer",       "in_datagrams", "in_bytes",     "out_datagrams", "out_bytes",   "too_long",
    "first_seen", "last_seen",    "rate_now_pps", "mean_rate_pps", "mean_gap_ms", "gap_jitter_ms",
};

std::string Whole(std::uint64_t value) { return std::to_string(value); }

std::string Fixed(double value) {
  std::array<char, 64> buffer{};
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                          std::chars_format::fixed, 3);
  if (error != std::errc()) return {};
  return std::string(buffer.data(), end);
}

std::string Fixed(const std::optional<double>& value) { return value ? Fixed(*value) : ""; }

}  // namespace

std::string_view PeerColumnKey(PeerColumn column) {
  return kKeys[static_cast<std::size_t>(column)];
}

std::string PeersCsvHeader() {
  std::string header;
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    if (i > 0) header += ',';
    header += kKeys[i];
  }
  return header;
}

bool PeerColumnIsNumber(PeerColumn column) {
  return column != PeerColumn::kPeer && column != PeerColumn::kFirstSeen &&
         column != PeerColumn::kLastSeen;
}

std::string PeerFigureText(const PeerFigures& figures, PeerColumn column, std::int64_t nowNs,
                           IsoTimeFormatter& times) {
  switch (column) {
    case PeerColumn::kPeer:
      return PeerName(figures);
    case PeerColumn::kInDatagrams:
      return Whole(figures.inDatagrams);
    case PeerColumn::kInBytes:
      return Whole(figures.inBytes);
    case PeerColumn::kOutDatagrams:
      return Whole(figures.outDatagrams);
    case PeerColumn::kOutBytes:
      return Whole(figures.outBytes);
    case PeerColumn::kTooLong:
      return Whole(figures.tooLong);
    case PeerColumn::kFirstSeen:
      return times.Format(figures.firstSeenNs);
    case PeerColumn::kLastSeen:
      return times.Format(figures.lastSeenNs);
    case PeerColumn::kRateNow:
      return Fixed(figures.rate.At(nowNs));
    case PeerColumn::kMeanRate:
      return Fixed(figures.MeanRate());
    case PeerColumn::kMeanGap:
      return Fixed(figures.MeanGapMs());
    case PeerColumn::kGapJitter:
      return Fixed(figures.GapJitterMs());
  }
  return {};
}

std::string PeerCsvLine(const PeerFigures& figures, std::int64_t nowNs, IsoTimeFormatter& times) {
  std::string line;
  for (int c = 0; c < kPeerColumns; ++c) {
    if (c > 0) line += ',';
    line += PeerFigureText(figures, static_cast<PeerColumn>(c), nowNs, times);
  }
  return line;
}

WriteResult SavePeersCsv(const std::string& path, const PeerStatistics& peers,
                         std::span<const std::size_t> order, std::int64_t nowNs) {
  // A failure names its reason, as the log's own saves do.
  const auto failed = [&path](const result::Failure& failure) {
    return WriteResult::Fail("Could Not Save " + path + ": " + files::FailureReason(failure) + ".",
                             failure.systemError, failure.kind);
  };
  const auto file = files::ReplacementFile::Create(path);
  if (!file) return failed(file.Error());
  std::FILE* stream = (*file)->Stream();
  std::string line = PeersCsvHeader() + "\r\n";
  std::fwrite(line.data(), 1, line.size(), stream);
  IsoTimeFormatter times;
  for (const std::size_t index : order) {
    if (index >= peers.Size()) continue;
    line = PeerCsvLine(peers.At(index), nowNs, times);
    line += "\r\n";
    std::fwrite(line.data(), 1, line.size(), stream);
  }
  // A write that failed on the way is remembered, and Commit fails with it.
  if (const WriteResult committed = (*file)->Commit(); !committed) {
    return failed(committed.Error());
  }
  return WriteResult();
}

}  // namespace capture
