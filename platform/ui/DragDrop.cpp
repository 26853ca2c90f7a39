/*
 * Carries text, file paths and an optional image between the program and Qt's drag and clipboard
 * data. FromMimeData sorts incoming data into those three, and ToMimeData builds a fresh QMimeData
 * from them. ExecuteDrag hands such data to an installed executor or, without one, to QDrag, and
 * turns the result into an effect number.
 */
#include "platform/ui/DragDrop.h"

#include <QDrag>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include "platform/text/Text.h"
#include "platform/ui/Control.h"

namespace platform::ui {

DataObject::DataObject() = default;
DataObject::~DataObject() = default;
DataObject::DataObject(const DataObject& other) { *this = other; }
DataObject& DataObject::operator=(const DataObject& other) {
  if (this == &other) return *this;
  text_ = other.text_;
  hasText_ = other.hasText_;
  files_ = other.files_;
  extra_.reset();
  if (other.extra_) {
    // QMimeData cannot be copied, so a new one is filled format by format. The image is held as a
    // variant rather than as bytes and is therefore set separately.
    extra_ = std::make_unique<QMimeData>();
    for (const QString& f : other.extra_->formats()) extra_->setData(f, other.extra_->data(f));
    if (other.extra_->hasImage()) extra_->setImageData(other.extra_->imageData());
  }
  return *this;
}

bool DataObject::GetFormat(int format) const {
  switch (format) {
    case vbCFText: return hasText_;
    case vbCFFiles: return !files_.empty();
    case vbCFBitmap: return extra_ && extra_->hasImage();
    default: return false;
  }
}

void DataObject::SetText(const std::string& text) {
  text_ = text;
  // Empty text counts as text too: after SetText("") GetFormat(vbCFText) is true, until Clear.
  hasText_ = true;
}

void DataObject::AddFile(const std::string& path) {
  if (!path.empty()) files_.push_back(path);
}

void DataObject::Clear() {
  text_.clear();
  hasText_ = false;
  files_.clear();
  extra_.reset();
}

std::unique_ptr<QMimeData> DataObject::ToMimeData() const {
  auto mime = std::make_unique<QMimeData>();
  if (extra_) {
    for (const QString& f : extra_->formats()) mime->setData(f, extra_->data(f));
    if (extra_->hasImage()) mime->setImageData(extra_->imageData());
  }
  // Set after the formats from extra_, so the object's own text and files win over entries of the
  // same type.
  if (hasText_) mime->setText(text::ToQString(text_));
  if (!files_.empty()) {
    QList<QUrl> urls;
    for (const auto& f : files_) urls.append(QUrl::fromLocalFile(text::ToQString(f)));
    mime->setUrls(urls);
  }
  return mime;
}

DataObject DataObject::FromMimeData(const QMimeData& mime) {
  DataObject d;
  if (mime.hasUrls()) {
    for (const QUrl& url : mime.urls()) {
      if (!url.isLocalFile()) continue;
      QString path = url.toLocalFile();
      if (!path.isEmpty()) d.files_.push_back(text::FromQString(path));
    }
  }
  // A file manager puts the URLs into text/plain as well; that is not text the user dragged.
  if (mime.hasText() && !(mime.hasUrls() && !d.files_.empty() && mime.formats().contains("text/uri-list") &&
                          mime.text().trimmed().startsWith("file:"))) {
    d.SetText(text::FromQString(mime.text()));
  }
  if (mime.hasImage()) d.SetImageFromMime(mime);
  return d;
}

void DataObject::SetImageFromMime(const QMimeData& mime) {
  if (!mime.hasImage()) return;
  if (!extra_) extra_ = std::make_unique<QMimeData>();
  extra_->setImageData(mime.imageData());
}

namespace {
DragExecutor& Executor() {
  static DragExecutor executor;
  return executor;
}
}  // namespace

void SetDragExecutor(DragExecutor executor) { Executor() = std::move(executor); }

int ExecuteDrag(QWidget* source, std::unique_ptr<QMimeData> mime, int allowedEffects) {
  // An installed executor gets the call even when source is null.
  if (Executor()) return Executor()(source, std::move(mime), allowedEffects);
  if (!source) return vbDropEffectNone;
  auto* drag = new QDrag(source);
  // QDrag takes ownership of the data, hence release.
  drag->setMimeData(mime.release());
  Qt::DropActions actions;
  // Bit 1 allows copying and bit 2 moving, so 3 allows both with copy preferred. With neither bit,
  // copying is allowed.
  if (allowedEffects & 1) actions |= Qt::CopyAction;
  if (allowedEffects & 2) actions |= Qt::MoveAction;
  if (!actions) actions = Qt::CopyAction;
  Qt::DropAction done = drag->exec(actions, Qt::CopyAction);
  if (done == Qt::CopyAction) return 1;
  if (done == Qt::MoveAction) return 2;
  return 0;
}

}  // namespace platform::ui
