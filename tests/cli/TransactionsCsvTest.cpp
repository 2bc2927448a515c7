// The CSV export text shared by the History screen and orvane-cli export --csv.
#include <gtest/gtest.h>

#include "ledger/TransactionsCsv.h"

namespace orvane {
namespace {

TEST(TransactionsCsv, QuotingMissingValuesAndLines) {
  Transaction t;
  t.setText(Transaction::Field::Date, "2025-03-26");
  t.setText(Transaction::Field::Cycle, "2025 avril");
  t.setText(Transaction::Field::Description, "a\rb");  // a carriage return alone is not quoted
  t.setMontant(-1234.5);
  t.setText(Transaction::Field::Panier, "Besoin");
  Transaction quoted;
  quoted.setText(Transaction::Field::Description, "dit \"oui\"; puis\nnon");
  const std::vector<Transaction> one = {t};
  EXPECT_EQ(transactionsToCsv(one),
            "Date;Cycle mensuel;Description;Montant;Panier;Sous-catégorie\n"
            "2025-03-26;2025 avril;a\rb;-1\u202f234,50 €;Besoin;");
  const std::vector<Transaction> two = {quoted};
  EXPECT_EQ(transactionsToCsv(two),
            "Date;Cycle mensuel;Description;Montant;Panier;Sous-catégorie\n"
            ";;\"dit \"\"oui\"\"; puis\nnon\";;;");
  EXPECT_EQ(transactionsToCsv({}), "Date;Cycle mensuel;Description;Montant;Panier;Sous-catégorie");
}

}  // namespace
}  // namespace orvane
