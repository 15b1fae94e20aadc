#pragma once
// An icon drawn from image files (such as embedded resources) that are read when a size is asked
// for, not kept decoded: every window carries the program's icon at seven sizes, which decoded
// would hold a third of a megabyte for the life of the process, while a window asks for them
// once, as it is made.

#include <QIconEngine>
#include <QList>
#include <QSize>
#include <QStringList>

namespace qtview {

class FileIconEngine : public QIconEngine {
 public:
  // Square images; the size of each is read from the file's header.
  explicit FileIconEngine(const QStringList& files);

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
  QIconEngine* clone() const override;
  QString key() const override;

 private:
  FileIconEngine(QStringList files, QList<QSize> sizes);
  // The file of the smallest image at least `size`, else of the largest.
  int BestFor(const QSize& size) const;

  QStringList files_;
  QList<QSize> sizes_;
};

}  // namespace qtview
