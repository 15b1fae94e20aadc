#pragma once
// An indexed set of like controls or menu items. Element 0 comes from the form's design; Load(n)
// creates element n as a copy of element 0's look and handlers, hidden. Elements are never
// destroyed.

#include <functional>
#include <map>
#include <stdexcept>

namespace forms {

template <class T>
class ControlArray {
 public:
  using Factory = std::function<T&(int index)>;

  ControlArray(T& first, Factory factory) : factory_(std::move(factory)) { elements_[0] = &first; }

  bool Exists(int index) const { return elements_.count(index) != 0; }
  T& operator[](int index) const {
    auto it = elements_.find(index);
    if (it == elements_.end()) throw std::out_of_range("no element of the control set");
    return *it->second;
  }
  int UBound() const { return elements_.rbegin()->first; }
  int Count() const { return static_cast<int>(elements_.size()); }

  // Creates element `index` unless it exists; returns it.
  T& Load(int index) {
    if (auto it = elements_.find(index); it != elements_.end()) return *it->second;
    T& created = factory_(index);
    elements_[index] = &created;
    return created;
  }

  template <class F>
  void ForEach(F&& f) const {
    for (auto& [index, element] : elements_) f(*element);
  }

 private:
  Factory factory_;
  std::map<int, T*> elements_;
};

}  // namespace forms
