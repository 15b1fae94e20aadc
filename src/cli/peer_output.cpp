/*
 * Renders the per-peer statistics either as an aligned table or as JSON lines, and hands the
 * result to the matching stream. Both builders walk the same column indexes and take each value
 * from the same formatter, so the two forms carry the same columns in the same order. They only
 * return strings; the writing is left to PrintPeers.
 */
#include "cli/peer_output.h"

#include <algorithm>
#include <vector>

#include "capture/peer_texts.h"
#include "cli/json_text.h"

namespace cli {

std::string PeersTableText(const capture::PeerStatistics& peers, std::int64_t nowNs) {
  using capture::PeerColumn;
  std::vector<std::vector<std::string>> cells;
  cells.reserve(peers.Size() + 1);
  std::vector<std::string> header;
  for (int c = 0; c < capture::kPeerColumns; ++c) {
    header.emplace_back(capture::PeerColumnKey(static_cast<PeerColumn>(c)));
  }
  cells.push_back(std::move(header));
  capture::IsoTimeFormatter times;
  for (std::size_t i = 0; i < peers.Size(); ++i) {
    std::vector<std::string> row;
    for (int c = 0; c < capture::kPeerColumns; ++c) {
      row.push_back(capture::PeerFigureText(peers.At(i), static_cast<PeerColumn>(c), nowNs, times));
      // Without a mark, an empty figure would leave a gap that makes the row look a column short.
      if (row.back().empty()) row.back() = "-";
    }
    cells.push_back(std::move(row));
  }
  // Widths need every cell, header included, so no line is built before all rows are collected.
  std::vector<std::size_t> widths(capture::kPeerColumns, 0);
  for (const auto& row : cells) {
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  }
  std::string out;
  for (const auto& row : cells) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c > 0) line += "  ";
      // The subtraction cannot wrap, as each width is its column's maximum: in a column 5 wide,
      // "42" gets 3 spaces.
      const std::string padding(widths[c] - row[c].size(), ' ');
      const bool right = capture::PeerColumnIsNumber(static_cast<PeerColumn>(c));
      line += right ? padding + row[c] : row[c] + padding;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line;
    out += '\n';
  }
  return out;
}

std::string PeersJsonLines(const capture::PeerStatistics& peers, std::int64_t nowNs) {
  using capture::PeerColumn;
  std::string out;
  capture::IsoTimeFormatter times;
  for (std::size_t i = 0; i < peers.Size(); ++i) {
    out += "{\"kind\":\"peer\"";
    for (int c = 0; c < capture::kPeerColumns; ++c) {
      const auto column = static_cast<PeerColumn>(c);
      out += ",\"";
      out += capture::PeerColumnKey(column);
      out += "\":";
      const std::string value = capture::PeerFigureText(peers.At(i), column, nowNs, times);
      if (!capture::PeerColumnIsNumber(column)) {
        AppendJsonString(out, value);
      } else {
        // The text goes in unquoted, so an empty one would leave a key without a value and break
        // the object.
        out += value.empty() ? "null" : value;
      }
    }
    out += "}\n";
  }
  return out;
}

void PrintPeers(const capture::PeerStatistics& peers, std::int64_t nowNs, OutputFormat format,
                CliServices& services) {
  if (format == OutputFormat::kJson) {
    services.out.Write(PeersJsonLines(peers, nowNs));
    services.out.EndRecord();
    services.out.Flush();
    return;
  }
  std::string table = PeersTableText(peers, nowNs);
  // Only the final newline goes; those between rows stay, so the whole table is passed in one
  // call.
  if (!table.empty() && table.back() == '\n') table.pop_back();
  services.err.Line(table);
}

}  // namespace cli
