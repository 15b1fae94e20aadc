#include "peerswindow/peer_rows.h"

#include <algorithm>
#include <array>

#include "capture/address_conversion.h"

namespace peerswindow {
namespace {

using capture::PeerColumn;
using capture::PeerFigures;

double NumberOf(const PeerFigures& f, PeerColumn column, std::int64_t nowNs) {
  switch (column) {
    case PeerColumn::kInDatagrams:
      return static_cast<double>(f.inDatagrams);
    case PeerColumn::kInBytes:
      return static_cast<double>(f.inBytes);
    case PeerColumn::kOutDatagrams:
      return static_cast<double>(f.outDatagrams);
    case PeerColumn::kOutBytes:
      return static_cast<double>(f.outBytes);
    case PeerColumn::kTooLong:
      return static_cast<double>(f.tooLong);
    case PeerColumn::kFirstSeen:
      return static_cast<double>(f.firstSeenNs);
    case PeerColumn::kLastSeen:
      return static_cast<double>(f.lastSeenNs);
    case PeerColumn::kRateNow:
      return f.rate.At(nowNs);
    case PeerColumn::kMeanRate:
      return f.MeanRate();
    // A gap not known yet sorts before every known one.
    case PeerColumn::kMeanGap:
      return f.MeanGapMs().value_or(-1);
    case PeerColumn::kGapJitter:
      return f.GapJitterMs().value_or(-1);
    case PeerColumn::kPeer:
      break;
  }
  return 0;
}

// Addresses in order of family, then bytes, then port: 10.0.0.9 before 10.0.0.10.
using AddressKey = std::array<std::uint8_t, 20>;

AddressKey AddressOf(const PeerFigures& f) {
  const capture::RawAddress raw = capture::ToRaw(f.peer);
  AddressKey key{};
  key[0] = raw.ipv6 ? 1 : 0;
  std::copy(raw.bytes.begin(), raw.bytes.end(), key.begin() + 1);
  key[17] = static_cast<std::uint8_t>(raw.port >> 8);
  key[18] = static_cast<std::uint8_t>(raw.port);
  return key;
}

}  // namespace

void PeerRows::SortBy(capture::PeerColumn column, SortOrder order) {
  column_ = column;
  order_ = order;
}

int PeerRows::Sort(std::int64_t nowNs) {
  nowNs_ = nowNs;
  const std::size_t count = peers_->Size();
  rows_.resize(count);
  std::size_t others = count;
  std::size_t n = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (peers_->At(i).others) {
      others = i;
    } else {
      rows_[n++] = i;
    }
  }
  const bool descending = order_ == SortOrder::kDescending;
  const auto shown = rows_.begin() + static_cast<std::ptrdiff_t>(n);
  // Keys worked out once a peer, not once a comparison; ties keep the order first seen.
  if (column_ == PeerColumn::kPeer) {
    std::vector<std::pair<AddressKey, std::size_t>> keys;
    keys.reserve(n);
    for (auto it = rows_.begin(); it != shown; ++it)
      keys.emplace_back(AddressOf(peers_->At(*it)), *it);
    std::stable_sort(keys.begin(), keys.end(), [descending](const auto& a, const auto& b) {
      return descending ? b.first < a.first : a.first < b.first;
    });
    for (std::size_t i = 0; i < n; ++i) rows_[i] = keys[i].second;
  } else {
    std::vector<std::pair<double, std::size_t>> keys;
    keys.reserve(n);
    for (auto it = rows_.begin(); it != shown; ++it) {
      keys.emplace_back(NumberOf(peers_->At(*it), column_, nowNs), *it);
    }
    std::stable_sort(keys.begin(), keys.end(), [descending](const auto& a, const auto& b) {
      return descending ? b.first < a.first : a.first < b.first;
    });
    for (std::size_t i = 0; i < n; ++i) rows_[i] = keys[i].second;
  }
  if (others < count) rows_[n] = others;
  return Count();
}

int PeerRows::RowOf(std::size_t peer) const {
  const auto found = std::find(rows_.begin(), rows_.end(), peer);
  return found == rows_.end() ? -1 : static_cast<int>(found - rows_.begin());
}

std::string PeerRows::CellText(int row, int column) const {
  if (row < 0 || row >= Count() || rows_[static_cast<std::size_t>(row)] >= peers_->Size()) {
    return {};
  }
  return capture::PeerFigureText(peers_->At(rows_[static_cast<std::size_t>(row)]),
                                 static_cast<PeerColumn>(column), nowNs_, times_);
}

}  // namespace peerswindow
