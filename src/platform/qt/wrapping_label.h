#pragma once
// A label that breaks its text at blanks where it can and anywhere where it must: a run of
// characters wider than the label (a datagram without blanks) goes on over the next lines as far
// as the label reaches, instead of being cut at its right edge. Plain text; CR breaks lines.

#include <QLabel>

namespace qtview {

class WrappingLabel : public QLabel {
 public:
  explicit WrappingLabel(QWidget* parent);

  int heightForWidth(int width) const override;

  // The character of the text underlined as its access key; -1 for none.
  void SetUnderlined(int position);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int underlined_ = -1;
};

}  // namespace qtview
