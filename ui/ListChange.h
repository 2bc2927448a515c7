// What changed between two versions of the visible entries: the records both share at their head
// and at their tail stayed; the ones in between were removed (from `before`) or added (in `now`).
// Adding or deleting an entry is such a change, so models patch what they keep from it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "ledger/Transaction.h"

namespace orvane {

struct ListChange {
  size_t head = 0;
  size_t tail = 0;
  size_t removed = 0;
  size_t added = 0;
};

inline ListChange listChange(const std::vector<Transaction>& before, const std::vector<Transaction>& now) {
  ListChange c;
  const size_t common = std::min(before.size(), now.size());
  while (c.head < common && now[c.head].sharesRecordWith(before[c.head])) ++c.head;
  while (c.tail < common - c.head && now[now.size() - 1 - c.tail].sharesRecordWith(before[before.size() - 1 - c.tail]))
    ++c.tail;
  c.removed = before.size() - c.head - c.tail;
  c.added = now.size() - c.head - c.tail;
  return c;
}

}  // namespace orvane
