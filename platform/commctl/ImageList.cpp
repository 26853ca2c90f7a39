/*
 * Keeps pictures in a list with positions from 1 and an optional key for each. images_ owns the
 * entries, while byKey_ maps folded keys to raw pointers into them, so adding and removing must
 * update both. The Item and Remove calls throw ControlError on a bad index or key, whereas
 * PictureAt and PictureFor answer with an empty icon.
 */
#include "platform/commctl/ImageList.h"

#include <QFileInfo>
#include <QPixmap>

#include "platform/text/Text.h"

namespace platform::commctl {

// Searched on each call, since inserting or removing shifts later positions; 0 means the list does
// not hold it.
int ListImage::Index() const {
  for (std::size_t i = 0; i < owner_->images_.size(); ++i)
    if (owner_->images_[i].get() == this) return int(i) + 1;
  return 0;
}

ListImage& ImageList::Add(int index, const std::string& key, const QIcon& picture) {
  // 0 appends; otherwise the new image takes that position. With two images, 1 puts it first and 3
  // puts it last.
  if (index < 0 || index > Count() + 1) throw ControlError(kIndexOutOfBounds, "Index out of bounds");
  if (!key.empty() && byKey_.count(FoldKey(key))) throw ControlError(kKeyNotUnique, "Key is not unique in collection");
  std::unique_ptr<ListImage> image(new ListImage(this, key, picture));
  ListImage* raw = image.get();
  if (index == 0) images_.push_back(std::move(image));
  else images_.insert(images_.begin() + (index - 1), std::move(image));
  // The pointer stays good when images_ moves its elements, because each image is a separate heap
  // object.
  if (!key.empty()) byKey_[FoldKey(key)] = raw;
  return *raw;
}

ListImage& ImageList::AddFile(int index, const std::string& key, const std::string& path) {
  const QString file = text::ToQString(path);
  if (!QFileInfo(file).isFile()) throw ControlError(kFileNotFound, "File not found: " + path);
  QPixmap pixmap(file);
  if (pixmap.isNull()) throw ControlError(kInvalidPicture, "Invalid picture: " + path);
  return Add(index, key, QIcon(pixmap));
}

ListImage& ImageList::Item(int index) {
  if (index < 1 || index > Count()) throw ControlError(kIndexOutOfBounds, "Index out of bounds");
  return *images_[std::size_t(index - 1)];
}

ListImage* ImageList::Find(const std::string& key) {
  auto it = byKey_.find(FoldKey(key));
  return it == byKey_.end() ? nullptr : it->second;
}

ListImage& ImageList::Item(const std::string& key) {
  if (ListImage* image = Find(key)) return *image;
  throw ControlError(kElementNotFound, "Element not found: " + key);
}

QIcon ImageList::PictureAt(int index) const {
  if (index < 1 || index > Count()) return QIcon();
  return images_[std::size_t(index - 1)]->picture_;
}

QIcon ImageList::PictureFor(const std::string& keyOrIndex) const {
  if (keyOrIndex.empty()) return QIcon();
  // Keys come first, so an image keyed "2" wins over the one at position 2.
  auto it = byKey_.find(FoldKey(keyOrIndex));
  if (it != byKey_.end()) return it->second->picture_;
  // At most eight digits, so std::stoi cannot overflow.
  bool number = keyOrIndex.find_first_not_of("0123456789") == std::string::npos && keyOrIndex.size() < 9;
  return number ? PictureAt(std::stoi(keyOrIndex)) : QIcon();
}

void ImageList::Remove(int index) {
  if (index < 1 || index > Count()) throw ControlError(kIndexOutOfBounds, "Index out of bounds");
  auto it = images_.begin() + (index - 1);
  // Must precede the erase below, which destroys the image holding the key.
  if (!(*it)->key_.empty()) byKey_.erase(FoldKey((*it)->key_));
  images_.erase(it);
}

void ImageList::Remove(const std::string& key) { Remove(Item(key).Index()); }

void ImageList::Clear() {
  images_.clear();
  byKey_.clear();
}

}  // namespace platform::commctl
