// The statement check tab ("import"): load a bank statement, confirm its columns and its range of
// dates, then resolve the findings of the check one at a time.
//
// The statement stays here: the file is read, decoded, parsed and its columns detected on a
// worker, and the table and its lines are kept by this model; the page only gets the tiles, the
// drop-down entries and the texts of each step.
//
// Intents ("import.<verb>", each answers null or a French error):
//   pick                        opens the file chooser (CSV only) and reads the chosen file
//   set_column {role, index}    role "date" | "label" | "amount" | "debit" | "credit", index ≥ -1
//   set_mode {mode}             "single" | "debitCredit"
//   change                      drops the table ("Changer")
//   next                        to the range step, the range taken from the lines ("Suivant")
//   set_range {from?, to?}      either end of the range (YYYY-MM-DD or empty)
//   back                        to the columns step, table kept ("Retour")
//   start                       runs the check over every line with the range ("Lancer le contrôle")
//   toggle_link {id}            opens or closes the link panel of the current finding
//   resolve {id, action}        action "create" | "ignore" | "keep" | "delete" | "bank" | "mine"
//   link {id, bankId}           the current "missing-app" finding and a pending "missing-bank" one
//   again                       back to an empty first step ("Importer un autre relevé")
// Findings are always named by id: a click on a finding that is no longer the current one does
// nothing, so a double click cannot resolve the next finding by mistake.
//
// Screen state lives while the tab is shown: it is reset when the page stops showing it for longer
// than kResetDelay (the page re-creates a screen when the window crosses between its two layouts,
// which closes and reopens the view at once; that keeps the state).
// Thread rules: loop thread only; the store and the picker must outlive the model.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "ledger/LedgerStore.h"
#include "platform/FilePicker.h"
#include "statements/StatementFile.h"
#include "ui/CommandTable.h"
#include "ui/ViewHub.h"

namespace orvane {

class StatementCheckModel final : public ScreenModel {
 public:
  static constexpr std::chrono::milliseconds kResetDelay{500};

  StatementCheckModel(LedgerStore& store, FilePicker& picker);
  ~StatementCheckModel() override;
  StatementCheckModel(const StatementCheckModel&) = delete;
  StatementCheckModel& operator=(const StatementCheckModel&) = delete;

  Json view() const override;
  void opened() override;
  void closed() override;

  // Adds the "import.<verb>" intents.
  void install(CommandTable& table);

  // The file chooser's filter: ".csv" files and the "text/csv" type.
  static FileFilter csvFilter();

  // Reads a statement file as picking it does. Refused (false) unless the tab is shown (its view
  // open) on the empty first step and no file is being read; used for files dropped on the window.
  bool acceptsFile() const;
  bool loadFile(const std::string& path);
  // A file is being dragged over the window (the panel highlights while true).
  void setDropHover(bool hover);

  // The step the page shows: 3 while findings are pending and the step is 1, else the step.
  int shownStep() const;
  // The statement's lines under the current columns (none without a table or a complete choice).
  // Built afresh at each call: the columns step keeps only their tally. The range step has them
  // built on a worker meanwhile, for the check to start without that work.
  StatementReadResult lines() const;
  const ColumnChoice& columns() const { return columns_; }

  // The intents, also callable directly.
  void pick();
  Status setColumn(const std::string& role, int index);
  Status setMode(const std::string& mode);
  void change();
  void next();
  Status setRange(const std::optional<std::string>& from, const std::optional<std::string>& to);
  void back();
  void start();
  void toggleLink(const std::string& id);
  Status resolve(const std::string& id, const std::string& action);
  void link(const std::string& id, const std::string& bankId);
  void again();

 private:
  struct Loaded;
  void reset();
  void takeLoaded(Loaded loaded);
  void recomputeTally();
  // Builds the lines under the current columns on a worker, kept until the range step is left.
  void prepareLines();
  void dropPreparedLines();
  bool canStart() const;
  // The first pending finding, or null; counts the pending ones into `count`.
  const ReconcileItem* currentItem(std::size_t* count = nullptr) const;
  Json stepOneView() const;
  Json stepTwoView() const;
  Json stepThreeView() const;

  LedgerStore& store_;
  FilePicker& picker_;
  int observer_ = 0;

  // Screen state.
  int step_ = 1;
  std::shared_ptr<const ParsedCsv> table_;
  ColumnChoice columns_;
  std::string error_;
  std::string rangeFrom_, rangeTo_;
  std::string linkFor_;  // the finding whose link panel is open, empty when closed
  // Derived from the table and the columns: the tiles' counts and the range of the lines.
  StatementTally tally_;
  // Work under way: the chooser is open / a file is being read. `generation_` moves at every
  // reset, so that a read finishing after the tab was left is dropped.
  bool picking_ = false;
  bool reading_ = false;
  bool dropHover_ = false;
  bool open_ = false;
  unsigned generation_ = 0;
  EventLoop::TimerId resetTimer_ = 0;
  // The lines built on the range step; `linesJob_` moves each time they are dropped, so that a
  // build for an earlier table or column choice is dropped too.
  std::shared_ptr<const StatementReadResult> preparedLines_;
  unsigned linesJob_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orvane
