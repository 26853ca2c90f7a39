#pragma once
// A control array: controls of one kind sharing a name, told apart by Index. The lowest
// element is made with the array (at design time); others are loaded at run time, each a copy
// of the lowest element's design properties, hidden until shown, and can be unloaded again.
//   ControlArray<Image> Image1{*this};         // Image1[0]
//   Image1.OnLoad = [this](Image& img) { img.Click = [this, &img] { Image1_Click(img.Index); }; };
//   Image1.Load(1).SetVisible(true);
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/ui/Control.h"

namespace platform::ui {

template <class T>
class ControlArray {
 public:
  explicit ControlArray(Container& parent, int firstIndex = 0) : parent_(parent), first_(firstIndex) {
    auto c = std::make_unique<T>(parent);
    c->Index = firstIndex;
    items_[firstIndex] = std::move(c);
  }

  T& operator[](int index) { return At(index); }
  T& operator()(int index) { return At(index); }
  bool Exists(int index) const { return items_.count(index) != 0; }
  int LBound() const { return items_.begin()->first; }
  int UBound() const { return items_.rbegin()->first; }
  int Count() const { return int(items_.size()); }
  std::vector<int> Indexes() const {
    std::vector<int> out;
    for (auto& [i, c] : items_) out.push_back(i);
    return out;
  }

  // Loads element `index` (an existing one is returned as it is). New elements are hidden.
  T& Load(int index) {
    auto it = items_.find(index);
    if (it != items_.end()) return *it->second;
    auto c = std::make_unique<T>(parent_);
    T& lowest = *items_.begin()->second;
    c->CopyDesignFrom(lowest);
    c->Index = index;
    c->SetVisible(false);
    T& ref = *c;
    items_[index] = std::move(c);
    if (OnLoad) OnLoad(ref);
    return ref;
  }

  // Unloads a run-time element; the design-time element stays.
  void Unload(int index) {
    if (index == first_) return;
    items_.erase(index);
  }

  // Wires the events of the design-time element and of each element loaded later.
  void SetOnLoad(std::function<void(T&)> onLoad) {
    OnLoad = std::move(onLoad);
    if (OnLoad) OnLoad(*items_.begin()->second);
  }
  std::function<void(T&)> OnLoad;

 private:
  T& At(int index) {
    auto it = items_.find(index);
    return it != items_.end() ? *it->second : *items_.begin()->second;
  }
  Container& parent_;
  int first_;
  std::map<int, std::unique_ptr<T>> items_;
};

}  // namespace platform::ui
