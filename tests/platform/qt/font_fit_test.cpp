// The fitted font against the plain search it replaces (every pixel size from the wanted one
// downwards, the first whose text fits): the same size for every kind of fitted control, over
// fixed and proportional fonts, sizes and rooms from far too small to large enough.

#include "platform/qt/font_fit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qtview {
namespace {

QFont AtPixelSize(const QString& family, int pixels) {
  QFont font(family);
  font.setPixelSize(pixels);
  return font;
}

// What fitting gave before: the largest size below the wanted one down to 60 % of it whose text
// fits, else the wanted size.
int SearchedSize(const QWidget& widget, const QFont& wanted) {
  const int size = QFontInfo(wanted).pixelSize();
  if (TextFits(widget, wanted)) return size;
  const int smallest = static_cast<int>(std::ceil(size * 0.6));
  for (int pixels = size - 1; pixels >= smallest; --pixels) {
    QFont smaller = wanted;
    smaller.setPixelSize(pixels);
    if (TextFits(widget, smaller)) return pixels;
  }
  return size;
}

struct Kind {
  const char* name;
  int width;
  std::function<std::unique_ptr<QWidget>()> make;
};

TEST(FontFit, SameSizeAsTryingEverySize) {
  const std::vector<Kind> kinds = {
      {"label", 200, [] { return std::make_unique<QLabel>("Remote port"); }},
      {"wrapped label", 90,
       [] {
         auto label = std::make_unique<QLabel>("Bytes sent 1234567 and received 7654321");
         label->setWordWrap(true);
         return label;
       }},
      {"button", 120, [] { return std::make_unique<QPushButton>("&Send"); }},
      {"check box", 160, [] { return std::make_unique<QCheckBox>("Hex"); }},
      {"line edit", 160, [] { return std::make_unique<QLineEdit>("192.168.100.200"); }},
  };
  const QStringList families = {"DejaVu Sans Mono", "Noto Sans Mono", "Liberation Mono",
                                "Nimbus Mono PS",   "DejaVu Sans",    "monospace"};
  int shrunk = 0;
  for (const Kind& kind : kinds) {
    const std::unique_ptr<QWidget> widget = kind.make();
    for (const QString& family : families) {
      for (const int size : {9, 11, 13, 16, 20, 27}) {
        const QFont wanted = AtPixelSize(family, size);
        for (int height = 1; height <= 2 * size + 16; ++height) {
          widget->setFixedSize(kind.width, height);
          widget->setFont(wanted);
          const int expected = SearchedSize(*widget, wanted);
          shrunk += expected < size ? 1 : 0;
          ASSERT_EQ(QFontInfo(FittedFont(*widget, wanted)).pixelSize(), expected)
              << kind.name << ", " << family.toStdString() << " at " << size << " px, " << height
              << " px high";
        }
      }
    }
  }
  // The rooms reach from too small for any size to large enough, so most shrink by some pixels.
  EXPECT_GT(shrunk, 100);
}

}  // namespace
}  // namespace qtview

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
