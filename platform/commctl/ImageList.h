#pragma once
// Image list: pictures numbered from 1 and optionally keyed, for toolbars, list views and tab
// strips. It has no window of its own.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <QIcon>

#include "platform/commctl/ControlError.h"
#include "platform/ui/Control.h"

namespace platform::commctl {

class ImageList;

class ListImage {
 public:
  const std::string& Key() const { return key_; }
  int Index() const;  // 1-based
  std::string Tag;
  const QIcon& Picture() const { return picture_; }

 private:
  friend class ImageList;
  ListImage(ImageList* owner, std::string key, QIcon picture) : owner_(owner), key_(std::move(key)), picture_(std::move(picture)) {}
  ImageList* owner_;
  std::string key_;
  QIcon picture_;
};

class ImageList : public platform::ui::Control {
 public:
  ImageList() = default;

  // Size of the images in pixels (16 x 16 unless set).
  int ImageWidth() const { return width_; }
  int ImageHeight() const { return height_; }
  void SetImageWidth(int px) { if (px > 0) width_ = px; }
  void SetImageHeight(int px) { if (px > 0) height_ = px; }

  // index 0 appends; otherwise the new image takes that 1-based place. An empty key is no key.
  // Throws ControlError for a key that is not unique or an index out of range.
  ListImage& Add(int index, const std::string& key, const QIcon& picture);
  // Loads the picture from a file; throws ControlError when it is missing or not a picture.
  ListImage& AddFile(int index, const std::string& key, const std::string& path);

  int Count() const { return int(images_.size()); }
  ListImage& Item(int index);                 // 1-based; throws when out of range
  ListImage& Item(const std::string& key);    // throws when there is no such key
  ListImage* Find(const std::string& key);    // nullptr when there is none
  // The picture for a key or, when the key is a whole number, for that index; a null icon
  // when neither names an image.
  QIcon PictureFor(const std::string& keyOrIndex) const;
  QIcon PictureAt(int index) const;
  void Remove(int index);
  void Remove(const std::string& key);
  void Clear();

 private:
  friend class ListImage;
  std::vector<std::unique_ptr<ListImage>> images_;
  std::unordered_map<std::string, ListImage*> byKey_;
  int width_ = 16, height_ = 16;
};

}  // namespace platform::commctl
