// The CSV export of the ledger's entries (the History screen's "CSV" file, orvane-cli export):
// UTF-8 without byte-order mark, ";" between fields, one line feed between lines and none after
// the last; the header "Date;Cycle mensuel;Description;Montant;Panier;Sous-catégorie", then one
// line per entry in the given order: date, cycle, description, formatMoney of the amount, panier,
// sousCategorie (a missing value gives an empty field). A field holding a double quote, a ";" or
// a line feed is quoted, inner double quotes doubled. The caller passes the visible entries.
#pragma once

#include <span>
#include <string>

#include "ledger/Transaction.h"

namespace orvane {

std::string transactionsToCsv(std::span<const Transaction> entries);

}  // namespace orvane
