// The commands' JSON output written as it is made: an object in the layout of toJsonText, member
// by member, through a buffer handed to the stream every 64 KiB, so that a large output (a
// statement of 100 000 lines is about 20 MB) is never built whole as a JSON value nor as one
// string grown by doubling. The bytes are those of toJsonText of the same object, then a newline.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "common/Json.h"
#include "common/JsonText.h"

namespace orvane::cli {

class JsonObjectOutput {
 public:
  explicit JsonObjectOutput(std::ostream& out) : out_(out) { buffer_.reserve(2 * kChunk); }
  JsonObjectOutput(const JsonObjectOutput&) = delete;
  JsonObjectOutput& operator=(const JsonObjectOutput&) = delete;

  void member(std::string_view key, const Json& value) {
    open(key);
    appendJsonText(buffer_, value, 1);
    flushFull();
  }
  // An array member whose elements are `toJson(item)` for each item, written one at a time.
  template <typename Range, typename ToJson>
  void arrayMember(std::string_view key, const Range& items, ToJson toJson) {
    arrayMemberAppended(
        key, items, [&](std::string& out, const auto& item, int depth) { appendJsonText(out, toJson(item), depth); });
  }
  // The same, each element appended as its text by `append(out, item, depth)`, which writes what
  // appendJsonText(out, toJson(item), depth) would, without building the value.
  template <typename Range, typename Append>
  void arrayMemberAppended(std::string_view key, const Range& items, Append append) {
    open(key);
    bool first = true;
    for (const auto& item : items) {
      buffer_ += first ? "[\n    " : ",\n    ";
      first = false;
      append(buffer_, item, 2);
      flushFull();
    }
    buffer_ += first ? "[]" : "\n  ]";
  }
  // Closes the object and ends the line.
  void finish() {
    buffer_ += members_ == 0 ? "{}\n" : "\n}\n";
    out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
  }

 private:
  static constexpr size_t kChunk = 1 << 16;
  void open(std::string_view key) {
    buffer_ += members_++ == 0 ? "{\n  " : ",\n  ";
    appendJsonString(buffer_, key);
    buffer_ += ": ";
  }
  void flushFull() {
    if (buffer_.size() < kChunk) return;
    out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
  }

  std::ostream& out_;
  std::string buffer_;
  int members_ = 0;
};

}  // namespace orvane::cli
