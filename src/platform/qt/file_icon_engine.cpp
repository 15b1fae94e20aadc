/*
 * Serves an icon from a list of image files, choosing one file for each size asked for and scaling
 * or restyling it. The constructor starts decoding on another thread, and the first call that
 * needs sizes waits for that result. Until a zero-delay timer drops the decoded images, pixmaps
 * come from them; afterwards the files are read again. Clones share this state through first_.
 * BestFor looks only at sizes_, so Sizes must run before it.
 */
#include "platform/qt/file_icon_engine.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <utility>

namespace qtview {

FileIconEngine::FileIconEngine(const QStringList& files)
    : files_(files), first_(std::make_shared<FirstImages>()) {
  // QImageReader and QImage may be used on any thread (QPixmap may not: it is made from the image
  // on this one).
  first_->decoding = std::async(std::launch::async, [files] {
    std::vector<QImage> images;
    // An unreadable file still adds a null image, so positions here match those in files_.
    for (const QString& file : files) images.push_back(QImageReader(file).read());
    return images;
  });
}

FileIconEngine::FileIconEngine(QStringList files, QList<QSize> sizes,
                               std::shared_ptr<FirstImages> first)
    : files_(std::move(files)), sizes_(std::move(sizes)), first_(std::move(first)) {}

const QList<QSize>& FileIconEngine::Sizes() {
  // A future gives its result once: after get, valid() is false for every clone too, so only one
  // of them ever waits here.
  if (sizes_.size() != files_.size() && first_->decoding.valid()) {
    first_->images = first_->decoding.get();
  }
  if (sizes_.size() != files_.size()) {
    sizes_.clear();
    for (int i = 0; i < files_.size(); ++i) {
      const auto at = static_cast<std::size_t>(i);
      // When the decoded image is null or already released, the size is asked of the file. Each
      // file gets one entry, which keeps sizes_ and files_ in step.
      sizes_.append(at < first_->images.size() && !first_->images[at].isNull()
                        ? first_->images[at].size()
                        : QImageReader(files_[i]).size());
    }
  }
  return sizes_;
}

QPixmap FileIconEngine::Image(int file) {
  Sizes();
  const auto at = static_cast<std::size_t>(file);
  if (!first_->taken && at < first_->images.size()) {
    // The shared flag queues a single release however many sizes are requested before the event
    // loop runs. Without an application object nothing is queued and the images stay.
    if (!first_->releaseQueued && QCoreApplication::instance() != nullptr) {
      first_->releaseQueued = true;
      // The weak pointer keeps the pending timer from prolonging the images' life once every
      // engine sharing them is gone.
      QTimer::singleShot(0, QCoreApplication::instance(),
                         [first = std::weak_ptr<FirstImages>(first_)] {
                           if (const auto images = first.lock()) {
                             images->images = {};
                             images->taken = true;
                           }
                         });
    }
    return QPixmap::fromImage(first_->images[at]);
  }
  // Read straight, not through QPixmap's file loading, which keeps a copy in the pixmap cache.
  return QPixmap::fromImage(QImageReader(files_[file]).read());
}

// With widths 16, 32 and 48, a request for 24 gives 32, and one for 64 gives 48. Equal widths keep
// the earlier file, and no files give -1.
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
  Sizes();
  const int best = BestFor(size);
  if (best < 0 || size.isEmpty()) return QPixmap();
  QPixmap image = Image(best);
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

// A single 48 pixel image reports 48 when asked for 64, and 32 when asked for 32.
QSize FileIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State) {
  Sizes();
  const int best = BestFor(size);
  if (best < 0) return QSize();
  const QSize& available = sizes_[best];
  return available.width() <= size.width() && available.height() <= size.height()
             ? available
             : available.scaled(size, Qt::KeepAspectRatio);
}

QList<QSize> FileIconEngine::availableSizes(QIcon::Mode, QIcon::State) { return Sizes(); }

QIconEngine* FileIconEngine::clone() const { return new FileIconEngine(files_, sizes_, first_); }

QString FileIconEngine::key() const { return QStringLiteral("FileIconEngine"); }

}  // namespace qtview
