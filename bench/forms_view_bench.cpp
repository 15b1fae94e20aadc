// One change of the model and the view's update of it, on a shown form of 100 controls, on Qt's
// offscreen platform.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/qt_view.h"

namespace {

// A form like the editor at its fullest: 100 controls in rows of labels, boxes, check boxes and
// buttons.
struct HundredControls {
  qtview::QtView view;
  forms::Form& form = view.System().CreateForm("KDZ_Edit");
  std::vector<forms::Label*> labels;
  std::vector<forms::TextBox*> boxes;

  HundredControls() {
    form.SetClientSize(9000, 12000);
    for (int i = 0; i < 40; ++i) {
      const auto row = static_cast<forms::Twips>(120 + 280 * i);
      forms::Label& label = form.AddLabel("EditLBL");
      label.Move(120, row, 3000, 255);
      label.SetCaption("Label " + std::to_string(i));
      labels.push_back(&label);
      forms::TextBox& box = form.AddTextBox("EditTB");
      box.Move(3240, row, 4000, 255);
      box.SetText(std::to_string(i));
      boxes.push_back(&box);
    }
    for (int i = 0; i < 10; ++i) {
      const auto row = static_cast<forms::Twips>(120 + 280 * i);
      form.AddCheckBox("EditChk").Move(7400, row, 1400, 255);
      form.AddButton("ActCMD").Move(7400, 3000 + 2 * row, 1095, 495);
    }
    form.Show();
    QApplication::processEvents();
  }
};

void LabelCaption(benchmark::State& state) {
  HundredControls f;
  forms::Label& rx = *f.labels[20];
  const std::string texts[2] = {"UDP:00:00:05 12/21/2026     5.50",
                                "UDP:00:00:06 12/21/2026     6.50"};
  int n = 0;
  for (auto _ : state) rx.SetCaption(texts[n++ & 1]);
}
BENCHMARK(LabelCaption);

void TextBoxText(benchmark::State& state) {
  HundredControls f;
  forms::TextBox& box = *f.boxes[20];
  const std::string texts[2] = {"12345", "54321"};
  int n = 0;
  for (auto _ : state) box.SetText(texts[n++ & 1]);
}
BENCHMARK(TextBoxText);

void ControlMove(benchmark::State& state) {
  HundredControls f;
  forms::TextBox& box = *f.boxes[20];
  int n = 0;
  for (auto _ : state) box.SetTop(static_cast<forms::Twips>(5600 + 15 * (n++ & 1)));
}
BENCHMARK(ControlMove);

// The same change with the event loop's turn that repaints the window.
void LabelCaptionPainted(benchmark::State& state) {
  HundredControls f;
  forms::Label& rx = *f.labels[20];
  const std::string texts[2] = {"first datagram", "second datagram"};
  int n = 0;
  for (auto _ : state) {
    rx.SetCaption(texts[n++ & 1]);
    QApplication::processEvents();
  }
}
BENCHMARK(LabelCaptionPainted);

// One row added to, then removed from, a sorted list of 100,000 rows: the view compares texts and
// touches one row.
void ListRowOf100000(benchmark::State& state) {
  HundredControls f;
  forms::ListBox& list = f.form.AddListBox("LB", true);
  list.Move(120, 360, 4455, 2580);
  for (int i = 0; i < 100000; ++i)
    list.SetItemData(list.AddItem("SET " + std::to_string(100000 + i)), i);
  for (auto _ : state) {
    const int at = list.AddItem("SET 150000A");
    list.RemoveItem(at);
  }
}
BENCHMARK(ListRowOf100000);

}  // namespace
