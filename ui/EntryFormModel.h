// The expense entry form (tab "saisie"): one income or expense in a few seconds. The form's state
// lives here while the tab is shown; each opening starts from the initial values (today, "Envie",
// an expense). Saving hands a new entry to the store's `add`.
//
// Intents:
//  - "saisie.set_field" {field, value}: field is "description", "amount", "subCategory" or "date";
//    the amount is the number field's text ("12.5", "" when empty or unreadable);
//  - "saisie.choose_category" {category}: the category, its first suggestion as sub-category, and
//    the direction (income for "Revenus", expense for any other);
//  - "saisie.toggle_direction" {}: flips income / expense, the category stays;
//  - "saisie.submit" {}: saves when the form is valid; an amount finer than 0.01 is refused with a
//    warning on the field and nothing is saved;
//  - "saisie.cancel" {}: clears the description and the amount.
// Each answers null; the new state reaches the page as the screen's view.
//
// Thread rules: loop thread only (the store's loop, whose timers it uses). The store must outlive
// the model.
#pragma once

#include <optional>
#include <string>

#include "ledger/LedgerStore.h"
#include "platform/EventLoop.h"
#include "ui/CommandTable.h"
#include "ui/ViewHub.h"

namespace orvane {

// The amount field's number: its text read as a decimal number ("12.5", "12,5"); none for an
// empty or unreadable text. `steps` tells whether it is a whole number of hundredths (the field's
// rule: steps of 0.01 from 0).
struct AmountInput {
  std::optional<double> value;
  bool onStep = true;
};
AmountInput readAmount(std::string_view text);

class EntryFormModel final : public ScreenModel {
 public:
  static constexpr std::chrono::milliseconds kSavedMark{1600};

  explicit EntryFormModel(LedgerStore& store);
  ~EntryFormModel() override;
  EntryFormModel(const EntryFormModel&) = delete;
  EntryFormModel& operator=(const EntryFormModel&) = delete;

  void install(CommandTable& table);

  Json view() const override;
  void opened() override;
  void closed() override;

  // The intents, also callable directly.
  Status setField(const std::string& field, const std::string& value);
  Status chooseCategory(const std::string& category);
  void toggleDirection();
  // Whether an entry was saved.
  bool submit();
  void cancel();

  bool valid() const;

 private:
  void reset();
  void clearEntry();
  void stopSavedMark();

  LedgerStore& store_;

  std::string description_;
  std::string amountText_;
  std::string category_;
  std::string subCategory_;
  std::string date_;
  bool incoming_ = false;
  bool justSaved_ = false;
  std::string amountWarning_;
  // Grows whenever the model itself sets the fields' texts (opening, save, cancel, a category's
  // sub-category), so the page knows to show the model's texts in its inputs.
  long long fill_ = 0;
  EventLoop::TimerId savedTimer_ = 0;
};

}  // namespace orvane
