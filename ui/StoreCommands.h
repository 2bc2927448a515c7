// The store's side of the bridge: the commands that read and edit the ledger, and the `state`
// event that tells the page the store changed.
#pragma once

#include <memory>

#include "ledger/LedgerStore.h"
#include "ui/CommandTable.h"
#include "ui/EventSink.h"

namespace orvane {

// Adds to `table` (the store must outlive it):
//  - "store_state" {} → the shell's flags: {revision, ready, bound, coffreName, syncing,
//    reopening, reopenError};
//  - "store_transactions" {} → the visible entries, newest addition first;
//  - "store_add" {date, description, montant, panier, sousCategorie} → the new entry; the cycle
//    is computed from the date; a missing date, an empty description or an amount that is not a
//    finite number is refused with a French message and changes nothing;
//  - "store_remove" {id} → null; the entry becomes a tombstone;
//  - "figures" {cycle?} → {cycles, cycle, figures, recent} of the visible entries.
void installStoreCommands(CommandTable& table, LedgerStore& store);

// The shell's flags with the store's revision, the payload of the `state` event.
Json storeStatePayload(const LedgerStore& store);

// Forwards every change of the store's observable state to the page as one `state` event per
// turn of the loop (changes made in one turn are coalesced). Loop thread only.
class StateEventForwarder {
 public:
  StateEventForwarder(LedgerStore& store, EventSink& sink);
  ~StateEventForwarder();
  StateEventForwarder(const StateEventForwarder&) = delete;
  StateEventForwarder& operator=(const StateEventForwarder&) = delete;

 private:
  LedgerStore& store_;
  EventSink& sink_;
  int token_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool scheduled_ = false;
};

}  // namespace orvane
