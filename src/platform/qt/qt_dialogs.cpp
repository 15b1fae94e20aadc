#include "platform/qt/qt_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QIcon>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "platform/qt/qt_text.h"

namespace qtview {

namespace {

class ModalScope {
 public:
  explicit ModalScope(const std::function<void(bool)>& tell) : tell_(tell) {
    if (tell_) tell_(true);
  }
  ~ModalScope() {
    if (tell_) tell_(false);
  }
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;

 private:
  const std::function<void(bool)>& tell_;
};

}  // namespace

forms::MessageResult QtDialogs::MessageBox(const std::string& text, const std::string& title,
                                           forms::MessageButtons buttons,
                                           forms::DefaultButton defaultButton) {
  QMessageBox box(QApplication::activeWindow());
  box.setIcon(QMessageBox::NoIcon);
  box.setTextFormat(Qt::PlainText);
  box.setWindowTitle(ToQt(title));
  box.setText(LabelText(text));
  QPushButton* first = nullptr;
  QPushButton* second = nullptr;
  if (buttons == forms::MessageButtons::YesNo) {
    first = box.addButton(QMessageBox::Yes);
    second = box.addButton(QMessageBox::No);
    // Closing the box answers No: the answer that leaves everything as it was.
    box.setEscapeButton(second);
  } else {
    first = box.addButton(QMessageBox::Ok);
    box.setEscapeButton(first);
  }
  // Plain buttons as well: some styles put pictures on the standard ones.
  for (QAbstractButton* button : box.buttons()) button->setIcon(QIcon());
  box.setDefaultButton(defaultButton == forms::DefaultButton::Second && second != nullptr ? second
                                                                                          : first);
  ModalScope scope(modal_);
  box.exec();
  if (buttons == forms::MessageButtons::Ok) return forms::MessageResult::Ok;
  return box.clickedButton() == first ? forms::MessageResult::Yes : forms::MessageResult::No;
}

std::optional<std::string> QtDialogs::InputBox(const std::string& prompt, const std::string& title,
                                               const std::string& defaultText) {
  QInputDialog dialog(QApplication::activeWindow());
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setWindowTitle(ToQt(title));
  dialog.setLabelText(LabelText(prompt));
  for (QLabel* label : dialog.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
  dialog.setTextValue(ToQt(defaultText));
  ModalScope scope(modal_);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return ToAnsi(dialog.textValue());
}

// The desktop's own file box where the platform offers one, else Qt's.
std::optional<std::string> QtDialogs::SaveFileName(const forms::SaveFileRequest& request) {
  const QString extension = ToQt(request.extension);
  const QString filter = extension.isEmpty()
                             ? QString()
                             : QStringLiteral("%1 (*.%2)").arg(ToQt(request.typeName), extension);
  QFileDialog dialog(QApplication::activeWindow(), ToQt(request.title));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  if (!filter.isEmpty()) dialog.setNameFilter(filter);
  dialog.setDefaultSuffix(extension);
  dialog.selectFile(ToQt(request.suggestedName));
  ModalScope scope(modal_);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  const QByteArray path = QFile::encodeName(dialog.selectedFiles().front());
  return std::string(path.constData(), static_cast<std::size_t>(path.size()));
}

}  // namespace qtview
