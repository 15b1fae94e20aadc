#include "platform/qt/file_icon_engine.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <utility>

namespace qtview {

FileIconEngine::FileIconEngine(const QStringList& files) : files_(files) {
  for (const QString& file : files_) sizes_.append(QImageReader(file).size());
}

FileIconEngine::FileIconEngine(QStringList files, QList<QSize> sizes)
    : files_(std::move(files)), sizes_(std::move(sizes)) {}

int FileIconEngine::BestFor(const QSize& size) const {
  int best = -1;
  for (int i = 0; i < sizes_.size(); ++i) {
    const QSize& candidate = sizes_[i];
    const bool fits = candidate.width() >= size.width() && candidate.height() >= size.height();
    if (best < 0) {
      best = i;
      continue;
    }
    const QSize& chosen = sizes_[best];
    const bool chosenFits = chosen.width() >= size.width() && chosen.height() >= size.height();
    if (fits && (!chosenFits || candidate.width() < chosen.width())) best = i;
    if (!fits && !chosenFits && candidate.width() > chosen.width()) best = i;
  }
  return best;
}

QPixmap FileIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
  const int best = BestFor(size);
  if (best < 0 || size.isEmpty()) return QPixmap();
  // Read straight, not through QPixmap's file loading, which keeps a copy in the pixmap cache.
  QPixmap image = QPixmap::fromImage(QImageReader(files_[best]).read());
  if (image.size() != size) {
    image = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  if (mode != QIcon::Normal) {
    // As Qt's own engines draw a disabled or selected icon: the style's look of the pixmap.
    QStyleOption option(0);
    option.palette = QGuiApplication::palette();
    if (const QStyle* style = QApplication::style()) {
      const QPixmap generated = style->generatedIconPixmap(mode, image, &option);
      if (!generated.isNull()) return generated;
    }
  }
  static_cast<void>(state);
  return image;
}

void FileIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
                           QIcon::State state) {
  painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
}

QSize FileIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State) {
  const int best = BestFor(size);
  if (best < 0) return QSize();
  const QSize& available = sizes_[best];
  return available.width() <= size.width() && available.height() <= size.height()
             ? available
             : available.scaled(size, Qt::KeepAspectRatio);
}

QList<QSize> FileIconEngine::availableSizes(QIcon::Mode, QIcon::State) { return sizes_; }

QIconEngine* FileIconEngine::clone() const { return new FileIconEngine(files_, sizes_); }

QString FileIconEngine::key() const { return QStringLiteral("FileIconEngine"); }

}  // namespace qtview
