#pragma once
#include <any>
#include <cassert>
#include <memory>
#include <typeindex>
#include <unordered_map>

namespace orvi {
// The managed states of the application, looked up by their type. Start-up registers
// every state before the first request is delivered, so a lookup always succeeds.
class StateRegistry {
 public:
  template <class T, class... Args>
  T& manage(Args&&... args) {
    auto p = std::make_shared<T>(std::forward<Args>(args)...);
    T& ref = *p;
    states_[std::type_index(typeid(T))] = std::move(p);
    return ref;
  }
  template <class T>
  T& get() const {
    auto it = states_.find(std::type_index(typeid(T)));
    assert(it != states_.end());
    return *std::any_cast<const std::shared_ptr<T>&>(it->second);
  }
  template <class T>
  bool has() const {
    return states_.contains(std::type_index(typeid(T)));
  }

 private:
  std::unordered_map<std::type_index, std::any> states_;
};
}  // namespace orvi
