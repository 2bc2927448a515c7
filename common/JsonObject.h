// The member list of a JSON object: the members in their order (the vault's text writes a record's
// members in the order the record holds them), with a hashed index of their names once there are
// more than a few. Looking a name up, which every read and every built object does once per
// member, then takes constant time instead of a walk over the members before it, so an object of
// n members reads and builds in time linear in n.
//
// The index holds member positions, not names, so it stays right when the members move in memory.
// It is kept up to date by every change made through this class and only read by lookups, so a
// const object shared between threads is never changed by a lookup. A change made around it
// (through the underlying vector) leaves the index with the wrong count; lookups then walk the
// members as the plain ordered map does.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <nlohmann/ordered_map.hpp>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane {

template <class Key, class T, class... Unused>
class JsonObject : public nlohmann::ordered_map<Key, T> {
  using Base = nlohmann::ordered_map<Key, T>;
  using Container = typename Base::Container;

 public:
  using key_type = typename Base::key_type;
  using mapped_type = typename Base::mapped_type;
  using value_type = typename Base::value_type;
  using size_type = typename Base::size_type;
  using iterator = typename Base::iterator;
  using const_iterator = typename Base::const_iterator;
  using key_compare = typename Base::key_compare;

  JsonObject() = default;
  template <class It>
  JsonObject(It first, It last) {
    insert(first, last);
  }
  JsonObject(std::initializer_list<value_type> init) { insert(init.begin(), init.end()); }

  template <class K, class... Args>
  std::pair<iterator, bool> emplace(K&& key, Args&&... args) {
    if (const size_t at = position(key); at != kNone) return {this->begin() + static_cast<std::ptrdiff_t>(at), false};
    T value(std::forward<Args>(args)...);
    if (Container::size() == Container::capacity()) grow();
    Container::emplace_back(std::forward<K>(key), std::move(value));
    appended();
    return {std::prev(this->end()), true};
  }

  template <class K>
  T& operator[](K&& key) {
    return emplace(std::forward<K>(key)).first->second;
  }
  template <class K>
  const T& operator[](const K& key) const {
    return at(key);
  }

  template <class K>
  T& at(const K& key) {
    const size_t p = position(key);
    if (p == kNone) throw std::out_of_range("key not found");
    return this->data()[p].second;
  }
  template <class K>
  const T& at(const K& key) const {
    const size_t p = position(key);
    if (p == kNone) throw std::out_of_range("key not found");
    return this->data()[p].second;
  }

  template <class K>
  size_type count(const K& key) const {
    return position(key) == kNone ? 0 : 1;
  }

  template <class K>
  iterator find(const K& key) {
    const size_t p = position(key);
    return p == kNone ? this->end() : this->begin() + static_cast<std::ptrdiff_t>(p);
  }
  template <class K>
  const_iterator find(const K& key) const {
    const size_t p = position(key);
    return p == kNone ? this->end() : this->begin() + static_cast<std::ptrdiff_t>(p);
  }

  std::pair<iterator, bool> insert(value_type&& value) { return emplace(value.first, std::move(value.second)); }
  std::pair<iterator, bool> insert(const value_type& value) { return emplace(value.first, value.second); }
  template <class InputIt, class = typename Base::template require_input_iter<InputIt>>
  void insert(InputIt first, InputIt last) {
    for (auto it = first; it != last; ++it) insert(*it);
  }

  // Removing a member shifts the ones after it, so the index is built again.
  template <class K, class = std::enable_if_t<!std::is_convertible_v<const K&, const_iterator>>>
  size_type erase(const K& key) {
    const size_t p = position(key);
    if (p == kNone) return 0;
    erase(this->begin() + static_cast<std::ptrdiff_t>(p));
    return 1;
  }
  iterator erase(iterator pos) { return erase(pos, std::next(pos)); }
  iterator erase(iterator first, iterator last) {
    iterator out = Base::erase(first, last);
    const auto offset = out - this->begin();
    rebuild();
    return this->begin() + offset;
  }
  void clear() noexcept {
    Container::clear();
    slots_.clear();
    indexed_ = 0;
  }

  friend bool operator==(const JsonObject& a, const JsonObject& b) {
    return static_cast<const Container&>(a) == static_cast<const Container&>(b);
  }
  friend bool operator<(const JsonObject& a, const JsonObject& b) {
    return static_cast<const Container&>(a) < static_cast<const Container&>(b);
  }

 private:
  static constexpr size_t kNone = static_cast<size_t>(-1);
  // Objects up to this size are searched member by member (records, targets): no index.
  static constexpr size_t kLinearUpTo = 16;

  static size_t hashOf(std::string_view key) { return std::hash<std::string_view>{}(key); }

  template <class K>
  size_t position(const K& key) const {
    const std::string_view name(key);
    const auto first = this->begin();
    if (slots_.empty() || indexed_ != this->size()) {
      for (auto it = first; it != this->end(); ++it) {
        if (it->first == name) return static_cast<size_t>(it - first);
      }
      return kNone;
    }
    const size_t mask = slots_.size() - 1;
    for (size_t s = hashOf(name) & mask; slots_[s] != 0; s = (s + 1) & mask) {
      const size_t i = slots_[s] - 1;
      if ((first + static_cast<std::ptrdiff_t>(i))->first == name) return i;
    }
    return kNone;
  }

  void place(size_t index) {
    const size_t mask = slots_.size() - 1;
    size_t s = hashOf(this->data()[index].first) & mask;
    while (slots_[s] != 0) s = (s + 1) & mask;
    slots_[s] = index + 1;
  }

  // The index over every member, at most half full.
  void rebuild() {
    const size_t n = this->size();
    slots_.clear();
    indexed_ = 0;
    if (n <= kLinearUpTo) return;
    slots_.assign(std::bit_ceil(n * 4), 0);
    for (size_t i = 0; i < n; ++i) place(i);
    indexed_ = n;
  }

  // Room for more members. The vector's own growth would copy every member, values and all (a
  // member's name is const, so the pair cannot be moved without a possible throw): a ledger's
  // object holding its whole list of entries would be copied deeply each time it grows. Here the
  // names are copied and the values moved.
  void grow() {
    Container grown;
    grown.reserve(std::max<size_t>(4, Container::size() * 2));
    for (auto& member : static_cast<Container&>(*this)) grown.emplace_back(member.first, std::move(member.second));
    Container::swap(grown);
  }

  // After one member was appended at the end.
  void appended() {
    const size_t n = this->size();
    if (n <= kLinearUpTo) return;
    if (slots_.empty() || indexed_ != n - 1 || slots_.size() < n * 2) {
      rebuild();
      return;
    }
    place(n - 1);
    indexed_ = n;
  }

  std::vector<size_t> slots_;  // member position + 1; 0 for a free slot
  size_t indexed_ = 0;         // members the index covers; the index is used only when it is all of them
};

}  // namespace orvane
