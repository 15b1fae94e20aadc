/*
 * Asks the model's questions through blocking Qt dialogs and turns the answers back into the
 * model's types. Each method builds its dialog on the stack over the window the owner function
 * gives, sets it up fully, then opens a ModalScope and calls exec. That call runs a nested event
 * loop, so other events can be handled before the method returns. A cancelled input or file dialog
 * gives nullopt, which keeps it distinct from an accepted empty text.
 */
#include "platform/qt/qt_dialogs.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileDialog>
#include <QIcon>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "platform/qt/program_identity.h"
#include "platform/qt/qt_text.h"

namespace qtview {

namespace {

// Pairs the two calls to the callback on every way out of a method, early returns included. It
// keeps a reference, so the function must outlive the scope, and it cannot be copied because a
// copy would report a second close.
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
  QMessageBox box(owner_ ? owner_() : nullptr);
  box.setWindowIcon(ProgramIcon());
  box.setIcon(QMessageBox::NoIcon);
  // Without this Qt guesses the format, and a text that looks like markup would be rendered as
  // such.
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
  // A box with only Ok has no second button, so a request for the second as default falls back to
  // the first.
  box.setDefaultButton(defaultButton == forms::DefaultButton::Second && second != nullptr ? second
                                                                                          : first);
  ModalScope scope(modal_);
  box.exec();
  // A lone Ok box has one answer however it is closed, so the clicked button matters only for Yes
  // and No.
  if (buttons == forms::MessageButtons::Ok) return forms::MessageResult::Ok;
  return box.clickedButton() == first ? forms::MessageResult::Yes : forms::MessageResult::No;
}

std::optional<std::string> QtDialogs::InputBox(const std::string& prompt, const std::string& title,
                                               const std::string& defaultText) {
  QInputDialog dialog(owner_ ? owner_() : nullptr);
  dialog.setWindowIcon(ProgramIcon());
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setWindowTitle(ToQt(title));
  dialog.setLabelText(LabelText(prompt));
  // QInputDialog has no text format setting of its own, so it is set on the label inside, after
  // setLabelText has made sure that there is one.
  for (QLabel* label : dialog.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
  dialog.setTextValue(ToQt(defaultText));
  ModalScope scope(modal_);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return ToAnsi(dialog.textValue());
}

}  // namespace qtview

namespace qtview {

std::optional<std::string> QtDialogs::SaveFileName(const forms::SaveFileRequest& request) {
  QFileDialog dialog(owner_ ? owner_() : nullptr, ToQt(request.title));
  dialog.setWindowIcon(ProgramIcon());
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  QStringList filters;
  QStringList suffixes;
  // Both lists grow in step, so an index into one is valid in the other. A type "Pictures" with
  // extension "png" gives the filter "Pictures (*.png)" and the suffix "png".
  for (const auto& type : request.types) {
    const QString suffix = QString::fromUtf8(type.extension);
    filters << ToQt(type.description) + QStringLiteral(" (*.") + suffix + QStringLiteral(")");
    suffixes << suffix;
  }
  dialog.setNameFilters(filters);
  // The signal below comes only when a filter is selected, so the first type's suffix is set up
  // front.
  if (!suffixes.isEmpty()) dialog.setDefaultSuffix(suffixes.front());
  // A name typed without an extension gets the one of the type chosen.
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                   [&dialog, filters, suffixes](const QString& filter) {
                     // A filter that is not in the list gives -1 and leaves the suffix as it was.
                     const qsizetype at = filters.indexOf(filter);
                     if (at >= 0) dialog.setDefaultSuffix(suffixes[at]);
                   });
  if (!request.suggestedPath.empty()) {
    // Paths are bytes in the file system's encoding, not the model's text encoding, hence QFile's
    // conversions here and on return instead of ToQt and ToAnsi.
    dialog.selectFile(QFile::decodeName(QByteArray::fromStdString(request.suggestedPath)));
  }
  ModalScope scope(modal_);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return QFile::encodeName(dialog.selectedFiles().front()).toStdString();
}

std::optional<std::string> QtDialogs::OpenFileName(const forms::SaveFileRequest& request) {
  QFileDialog dialog(owner_ ? owner_() : nullptr, ToQt(request.title));
  dialog.setWindowIcon(ProgramIcon());
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  QStringList filters;
  for (const auto& type : request.types) {
    QString patterns;
    // One type may name several extensions, blank-separated ("pcap pcapng").
    for (const QString& suffix :
         QString::fromUtf8(type.extension).split(u' ', Qt::SkipEmptyParts)) {
      // The blank goes only between patterns, so "pcap pcapng" becomes "*.pcap *.pcapng".
      if (!patterns.isEmpty()) patterns += u' ';
      patterns += QStringLiteral("*.") + suffix;
    }
    filters << ToQt(type.description) + QStringLiteral(" (") + patterns + QStringLiteral(")");
  }
  // Added last, so the request's own types come first; with no types it is the only filter.
  filters << QStringLiteral("All files (*)");
  dialog.setNameFilters(filters);
  if (!request.suggestedPath.empty()) {
    // Here the suggested path is the folder to start in, whereas SaveFileName preselects it as a
    // file.
    dialog.setDirectory(QFile::decodeName(QByteArray::fromStdString(request.suggestedPath)));
  }
  ModalScope scope(modal_);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return QFile::encodeName(dialog.selectedFiles().front()).toStdString();
}

}  // namespace qtview
