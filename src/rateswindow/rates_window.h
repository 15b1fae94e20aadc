#pragma once
// The rate graph "Pellow Rates": datagrams a second and bits a second in and out over time, by
// the second (by the tenth when zoomed in), on the same plot control as the link test, following
// live twice a second while it shows. View > Zoom In (Ctrl+I) and Zoom Out (Ctrl+U) choose the
// span; File > Save as PNG has the view draw the plot into a file. Esc closes it.
//
// The program's own graph keeps its place in KDZui.dat once shown (RATES); the graph of a
// capture file is placed by its opener and not remembered.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "capture/rate_history.h"
#include "placement/tool_window_place.h"
#include "platform/forms/window_system.h"
#include "rateswindow/rate_series.h"
#include "settings/placement.h"

namespace rateswindow {

inline constexpr const char* kRatesCaption = "Pellow Rates";
inline constexpr const char* kSavePictureTitle = "Save Rates as PNG";
inline constexpr int kRatesRefreshMs = 500;

struct RatesHost {
  // Nanoseconds since 1970 UTC: the graph ends there (a capture file's: its last datagram).
  std::function<std::int64_t()> Now;
  std::function<std::string()> SaveFolder;
};

struct RatesDesign {
  forms::Form& form;
  forms::Plot& RatesPlot;
  forms::Label& StatusLbl;
  forms::CommandButton& SaveCmd;
  forms::MenuItem& menuFile;
  forms::MenuItem& menuSavePng;
  forms::MenuItem& menuClose;
  forms::MenuItem& menuView;
  forms::MenuItem& menuZoomIn;
  forms::MenuItem& menuZoomOut;
  forms::Timer& RefreshTimer;
};

class RatesWindow {
 public:
  RatesWindow(forms::WindowSystem& system, const capture::RateHistory& history,
              settings::Placement& placement, std::optional<settings::ToolWindow> remembered,
              RatesHost host);
  RatesWindow(const RatesWindow&) = delete;
  RatesWindow& operator=(const RatesWindow&) = delete;

  const RatesDesign& Design() const { return design_; }
  forms::Form& Form() const { return design_.form; }
  int Zoom() const { return zoom_; }

  void Open();
  void Close();
  void RememberPlace();
  void Refresh();
  void ZoomIn();
  void ZoomOut();
  void SavePng();

 private:
  void Wire();
  void Arrange();

  forms::WindowSystem* system_;
  const capture::RateHistory* history_;
  settings::ToolWindowPlace place_;
  RatesHost host_;
  RatesDesign design_;
  int zoom_ = 1;  // into kRateSpans: the last minute by the second at first
};

}  // namespace rateswindow
