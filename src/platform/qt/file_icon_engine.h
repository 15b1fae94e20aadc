#pragma once
// An icon drawn from image files (such as embedded resources) that are read when a size is asked
// for, not kept decoded: every window carries the program's icon at seven sizes, which decoded
// would hold a third of a megabyte for the life of the process, while a window asks for them
// once, as it is made.
//
// The first window is the exception: it is made at the end of start-up, when the operator waits
// for it, and Qt reads each size twice as it makes it. The images are decoded for it on a thread
// of their own from the moment the engine is made, meanwhile start-up goes on, and let go once
// that window has taken them (when the event loop next runs).

#include <QIconEngine>
#include <QImage>
#include <QList>
#include <QSize>
#include <QStringList>
#include <future>
#include <memory>
#include <vector>

namespace qtview {

class FileIconEngine : public QIconEngine {
 public:
  // Square images; their decoding for the first window starts now.
  explicit FileIconEngine(const QStringList& files);

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
  QIconEngine* clone() const override;
  QString key() const override;

 private:
  // The images decoded for the first window; shared by the engine's copies.
  struct FirstImages {
    std::future<std::vector<QImage>> decoding;
    std::vector<QImage> images;  // once decoded, until the first window has taken them
    bool taken = false;          // let go: later windows read the files
    bool releaseQueued = false;
  };

  FileIconEngine(QStringList files, QList<QSize> sizes, std::shared_ptr<FirstImages> first);
  // The file of the smallest image at least `size`, else of the largest.
  int BestFor(const QSize& size) const;
  // The sizes, once the first images are decoded.
  const QList<QSize>& Sizes();
  QPixmap Image(int file);

  QStringList files_;
  QList<QSize> sizes_;
  std::shared_ptr<FirstImages> first_;
};

}  // namespace qtview
