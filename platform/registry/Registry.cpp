#include "platform/registry/Registry.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/Files.h"
#include "platform/registry/RegistryFile.h"
#include "platform/text/Text.h"

namespace platform::registry {
namespace {

using format::KeyNode;
using format::ValueEntry;

// The value the platform provides without storing it.
const std::vector<std::string_view> kShellFoldersPath = {"Software", "Microsoft", "Windows", "CurrentVersion",
                                                         "Explorer", "Shell Folders"};
constexpr std::string_view kAppDataName = "AppData";

// What stat says of a root file; a file rewritten (by anyone) differs in one of these.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{}, changed{};
};

bool SameStamp(const FileStamp& a, const FileStamp& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size && a.modified.tv_sec == b.modified.tv_sec &&
         a.modified.tv_nsec == b.modified.tv_nsec && a.changed.tv_sec == b.changed.tv_sec &&
         a.changed.tv_nsec == b.changed.tv_nsec;
}

FileStamp StampOf(const struct stat& st) {
  return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// A file modified this recently may be modified again within the same tick of the file
// system's clock, leaving its stamp as it was: its stamp is not trusted until it is older.
constexpr std::int64_t kRacyNanoseconds = 2'000'000'000;

bool RecentlyModified(const FileStamp& stamp) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::int64_t age = (std::int64_t(now.tv_sec) - stamp.modified.tv_sec) * 1'000'000'000 +
                     (std::int64_t(now.tv_nsec) - stamp.modified.tv_nsec);
  return age < kRacyNanoseconds;
}

struct RootState {
  bool loaded = false;
  std::optional<std::string> bytes;  // the file as last read; nullopt = none could be read
  bool missing = false;              // no file at all (an empty registry)
  std::unique_ptr<KeyNode> tree;
  std::optional<std::string> problem;
  // The file's stamp when `bytes` were read or written, while the bytes may be taken for the
  // file's without reading it again.
  std::optional<FileStamp> stamp;
};

std::mutex g_mutex;
std::map<std::string, RootState> g_roots;  // by file path

std::string RootFilePath(Root root) { return RegistryFolder() + "/" + std::string(RootName(root)) + ".reg"; }

// Splits a key path into names; nullopt when a name is not allowed.
std::optional<std::vector<std::string>> SplitPath(std::string_view subKey) {
  while (!subKey.empty() && subKey.front() == '\\') subKey.remove_prefix(1);
  while (!subKey.empty() && subKey.back() == '\\') subKey.remove_suffix(1);
  std::vector<std::string> parts;
  if (subKey.empty()) return parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = subKey.find('\\', start);
    std::string_view part = subKey.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!format::IsValidKeyName(part)) return std::nullopt;
    parts.emplace_back(part);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

std::string JoinPath(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += '\\';
    out += p;
  }
  return out;
}

KeyNode* FindKey(KeyNode* root, const std::vector<std::string>& parts) {
  KeyNode* node = root;
  for (const auto& p : parts) {
    if (!node) return nullptr;
    node = node->FindChild(p);
  }
  return node;
}

// True when `parts` is the provided key or one of the keys above it.
bool OnProvidedPath(Root root, const std::vector<std::string>& parts) {
  if (root != Root::CurrentUser || parts.size() > kShellFoldersPath.size()) return false;
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (!text::EqualsIgnoreCase(parts[i], kShellFoldersPath[i])) return false;
  return true;
}

bool IsProvidedKey(Root root, const std::vector<std::string>& parts) {
  return OnProvidedPath(root, parts) && parts.size() == kShellFoldersPath.size();
}

void Warn(const std::string& path, const std::string& problem) {
  std::fprintf(stderr, "orvane: registry file %s not used for writing: %s\n", path.c_str(), problem.c_str());
}

// Reads the file into `state` (parsing again only when its bytes changed). A file whose stamp
// is the one its bytes were read or written with is not read again. Holds g_mutex.
RootState& Load(Root root) {
  std::string path = RootFilePath(root);
  RootState& state = g_roots[path];
  struct stat st;
  const bool statted = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  const int statError = errno;
  if (state.loaded && state.stamp && statted && SameStamp(*state.stamp, StampOf(st))) return state;
  std::optional<std::string> bytes = files::ReadWholeFile(path);
  bool missing = false;
  std::string unreadable;
  if (!bytes) {
    struct stat lst;
    if (!statted && statError == ENOENT && ::lstat(path.c_str(), &lst) != 0 && errno == ENOENT)
      missing = true;
    else
      unreadable = "the file cannot be read";
  }
  // The stamp taken before the read: a change after it gives another stamp, so at worst the
  // file is read again.
  state.stamp.reset();
  if (bytes && statted) {
    FileStamp stamp = StampOf(st);
    if (!RecentlyModified(stamp)) state.stamp = stamp;
  }
  if (state.loaded && bytes == state.bytes && (bytes || missing == state.missing)) return state;
  state.loaded = true;
  state.bytes = bytes;
  state.missing = missing;
  if (bytes) {
    format::ParseResult parsed = format::Parse(*bytes, RootName(root));
    state.tree = std::move(parsed.root);
    state.problem = parsed.ok ? std::nullopt : std::optional<std::string>(parsed.problem);
  } else {
    state.tree = std::make_unique<KeyNode>();
    state.tree->name = std::string(RootName(root));
    state.problem = missing ? std::nullopt : std::optional<std::string>(unreadable);
  }
  if (state.problem) Warn(path, *state.problem);
  return state;
}

// Holds an exclusive lock on the root's lock file while it lives.
class FileLock {
 public:
  explicit FileLock(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Applies `change` to the root's tree as the file holds it now and saves the result. `change`
// returns false to refuse; it sets `changed` when there is something to save.
bool Mutate(Root root, const std::function<bool(KeyNode& tree, bool& changed)>& change) {
  std::lock_guard<std::mutex> guard(g_mutex);
  std::string folder = RegistryFolder();
  if (!files::CreateFolderPath(folder, 0700)) return false;
  FileLock lock(folder + "/." + std::string(RootName(root)) + ".lock");
  if (!lock.ok()) return false;
  RootState& state = Load(root);
  if (state.problem) return false;  // never write over a file we could not read whole
  bool changed = false;
  if (!change(*state.tree, changed)) return false;
  if (!changed) return true;
  std::string bytes = format::Serialize(*state.tree, RootName(root));
  std::string path = RootFilePath(root);
  state.stamp.reset();
  if (!files::ReplaceFileAtomically(path, bytes, 0600)) {
    state.loaded = false;  // the tree in memory is ahead of the file: read it again next time
    return false;
  }
  state.bytes = std::move(bytes);
  state.missing = false;
  // Still under the lock: every other writer takes it and replaces the file, which gives it a
  // new stamp, so the file stat sees now is the one just written.
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == off_t(state.bytes->size()))
    state.stamp = StampOf(st);
  return true;
}

KeyNode& CreatePath(KeyNode& root, const std::vector<std::string>& parts, bool& changed) {
  KeyNode* node = &root;
  for (const auto& p : parts) {
    KeyNode* child = node->FindChild(p);
    if (!child) {
      child = &node->AddChild(p);
      changed = true;
    }
    node = child;
  }
  return *node;
}

}  // namespace

std::string_view RootName(Root root) {
  switch (root) {
    case Root::CurrentUser: return "HKEY_CURRENT_USER";
    case Root::LocalMachine: return "HKEY_LOCAL_MACHINE";
    case Root::ClassesRoot: return "HKEY_CLASSES_ROOT";
  }
  return "HKEY_CURRENT_USER";
}

std::string RegistryFolder() { return files::ConfigHome() + "/orvane/registry"; }

std::optional<Key> Key::Open(Root root, std::string_view subKey) {
  auto parts = SplitPath(subKey);
  if (!parts) return std::nullopt;
  std::lock_guard<std::mutex> guard(g_mutex);
  RootState& state = Load(root);
  if (!FindKey(state.tree.get(), *parts) && !OnProvidedPath(root, *parts)) return std::nullopt;
  return Key(root, JoinPath(*parts));
}

std::optional<Key> Key::Create(Root root, std::string_view subKey) {
  auto parts = SplitPath(subKey);
  if (!parts) return std::nullopt;
  {
    std::lock_guard<std::mutex> guard(g_mutex);
    RootState& state = Load(root);
    if (FindKey(state.tree.get(), *parts) || OnProvidedPath(root, *parts)) return Key(root, JoinPath(*parts));
  }
  bool ok = Mutate(root, [&](KeyNode& tree, bool& changed) {
    CreatePath(tree, *parts, changed);
    return true;
  });
  if (!ok) return std::nullopt;
  return Key(root, JoinPath(*parts));
}

std::optional<Value> Key::QueryValue(std::string_view name) const {
  auto parts = SplitPath(path_);
  if (!parts) return std::nullopt;
  std::lock_guard<std::mutex> guard(g_mutex);
  RootState& state = Load(root_);
  if (KeyNode* node = FindKey(state.tree.get(), *parts)) {
    if (const ValueEntry* v = node->FindValue(name)) return Value{v->type, v->data};
  }
  if (IsProvidedKey(root_, *parts) && text::EqualsIgnoreCase(name, kAppDataName))
    return Value{REG_SZ, files::DataHome() + '\0'};
  return std::nullopt;
}

bool Key::SetValue(std::string_view name, std::uint32_t type, std::string_view data) {
  auto parts = SplitPath(path_);
  if (!parts || !format::IsValidValueName(name)) return false;
  bool virtualKey = OnProvidedPath(root_, *parts);
  return Mutate(root_, [&](KeyNode& tree, bool& changed) {
    KeyNode* node = FindKey(&tree, *parts);
    if (!node) {
      if (!virtualKey) return false;  // deleted since it was opened
      node = &CreatePath(tree, *parts, changed);
    }
    if (ValueEntry* v = node->FindValue(name)) {
      if (v->type == type && v->data == data) return true;
      v->type = type;
      v->data = std::string(data);
    } else {
      node->values.push_back(ValueEntry{std::string(name), type, std::string(data)});
    }
    changed = true;
    return true;
  });
}

bool Key::SetString(std::string_view name, std::string_view text) {
  return SetValue(name, REG_SZ, std::string(text) + '\0');
}

bool Key::SetExpandString(std::string_view name, std::string_view text) {
  return SetValue(name, REG_EXPAND_SZ, std::string(text) + '\0');
}

bool Key::SetDword(std::string_view name, std::uint32_t number) {
  std::string data;
  for (int i = 0; i < 4; ++i) data += static_cast<char>((number >> (8 * i)) & 0xFF);
  return SetValue(name, REG_DWORD, data);
}

bool Key::SetBinary(std::string_view name, std::string_view bytes) { return SetValue(name, REG_BINARY, bytes); }

bool Key::DeleteValue(std::string_view name) {
  auto parts = SplitPath(path_);
  if (!parts) return false;
  return Mutate(root_, [&](KeyNode& tree, bool& changed) {
    KeyNode* node = FindKey(&tree, *parts);
    if (!node) return false;
    for (auto it = node->values.begin(); it != node->values.end(); ++it) {
      if (text::EqualsIgnoreCase(it->name, name)) {
        node->values.erase(it);
        changed = true;
        return true;
      }
    }
    return false;
  });
}

std::vector<std::string> Key::SubKeyNames() const {
  std::vector<std::string> names;
  auto parts = SplitPath(path_);
  if (!parts) return names;
  std::lock_guard<std::mutex> guard(g_mutex);
  RootState& state = Load(root_);
  if (KeyNode* node = FindKey(state.tree.get(), *parts))
    for (const auto& c : node->children) names.push_back(c->name);
  if (OnProvidedPath(root_, *parts) && parts->size() < kShellFoldersPath.size()) {
    std::string_view next = kShellFoldersPath[parts->size()];
    bool present = false;
    for (const auto& n : names) present |= text::EqualsIgnoreCase(n, next);
    if (!present) names.emplace_back(next);
  }
  return names;
}

std::vector<std::string> Key::ValueNames() const {
  std::vector<std::string> names;
  auto parts = SplitPath(path_);
  if (!parts) return names;
  std::lock_guard<std::mutex> guard(g_mutex);
  RootState& state = Load(root_);
  KeyNode* node = FindKey(state.tree.get(), *parts);
  if (node)
    for (const auto& v : node->values) names.push_back(v.name);
  if (IsProvidedKey(root_, *parts) && !(node && node->FindValue(kAppDataName)))
    names.emplace_back(kAppDataName);
  return names;
}

bool DeleteKey(Root root, std::string_view subKey) {
  auto parts = SplitPath(subKey);
  if (!parts || parts->empty()) return false;
  return Mutate(root, [&](KeyNode& tree, bool& changed) {
    std::vector<std::string> parentParts(parts->begin(), parts->end() - 1);
    KeyNode* parent = FindKey(&tree, parentParts);
    if (!parent) return false;
    for (auto it = parent->children.begin(); it != parent->children.end(); ++it) {
      if (text::EqualsIgnoreCase((*it)->name, parts->back())) {
        parent->children.erase(it);
        changed = true;
        return true;
      }
    }
    return false;
  });
}

bool ChangeValues(Root root, std::string_view subKey, const std::vector<ValueChange>& changes) {
  auto parts = SplitPath(subKey);
  if (!parts) return false;
  for (const ValueChange& c : changes)
    if (!format::IsValidValueName(c.name)) return false;
  return Mutate(root, [&](KeyNode& tree, bool& changed) {
    KeyNode& node = CreatePath(tree, *parts, changed);
    for (const ValueChange& c : changes) {
      ValueEntry* v = node.FindValue(c.name);
      if (!c.value) {
        if (!v) continue;
        node.values.erase(node.values.begin() + (v - node.values.data()));
        changed = true;
      } else if (v) {
        if (v->type == c.value->type && v->data == c.value->data) continue;
        v->type = c.value->type;
        v->data = c.value->data;
        changed = true;
      } else {
        node.values.push_back(ValueEntry{c.name, c.value->type, c.value->data});
        changed = true;
      }
    }
    return true;
  });
}

std::optional<Value> QueryValue(Root root, std::string_view subKey, std::string_view name) {
  auto key = Key::Open(root, subKey);
  if (!key) return std::nullopt;
  return key->QueryValue(name);
}

bool SetValue(Root root, std::string_view subKey, std::string_view name, std::uint32_t type, std::string_view data) {
  auto key = Key::Create(root, subKey);
  return key && key->SetValue(name, type, data);
}

bool DeleteValue(Root root, std::string_view subKey, std::string_view name) {
  auto key = Key::Open(root, subKey);
  return key && key->DeleteValue(name);
}

std::optional<std::string> FileProblem(Root root) {
  std::lock_guard<std::mutex> guard(g_mutex);
  return Load(root).problem;
}

}  // namespace platform::registry
