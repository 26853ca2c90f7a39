#pragma once
// The data carried by a drag and drop (and by the clipboard): text and lists of files.
// Files travel as text/uri-list with file: URLs, so drops from the desktop's file manager
// arrive as file lists; other URLs in a list are not files and are left out.
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMimeData;
class QWidget;

namespace platform::ui {

// Clipboard and drag data formats.
enum ClipboardConstants : int { vbCFText = 1, vbCFBitmap = 2, vbCFFiles = 15 };

class DataObject {
 public:
  DataObject();
  ~DataObject();
  DataObject(const DataObject& other);
  DataObject& operator=(const DataObject& other);

  bool GetFormat(int format) const;
  std::string GetText() const { return text_; }
  void SetText(const std::string& text);
  const std::vector<std::string>& Files() const { return files_; }
  void AddFile(const std::string& path);
  void ClearFiles() { files_.clear(); }
  void Clear();

  // Conversion to and from the Qt form of the data.
  std::unique_ptr<QMimeData> ToMimeData() const;
  static DataObject FromMimeData(const QMimeData& mime);
  // Image data carried as well (a picture box drags its picture); kept as a Qt image.
  void SetImageFromMime(const QMimeData& mime);

 private:
  std::string text_;
  bool hasText_ = false;
  std::vector<std::string> files_;
  std::unique_ptr<QMimeData> extra_;  // other formats (image) passed through unchanged
};

// Runs a drag from `source` carrying `mime`; returns the drop effect. The real one runs QDrag;
// tests install their own that drops the data where they want (nullptr restores QDrag).
using DragExecutor = std::function<int(QWidget* source, std::unique_ptr<QMimeData> mime, int allowedEffects)>;
void SetDragExecutor(DragExecutor executor);
int ExecuteDrag(QWidget* source, std::unique_ptr<QMimeData> mime, int allowedEffects);

// The MIME type of a classic control drag inside the program.
inline constexpr const char* kControlDragMime = "application/x-orvane-control-drag";

}  // namespace platform::ui
