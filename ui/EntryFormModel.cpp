/*
 * Holds the entry form's state, turns the page's intents into edits of it, and builds the screen's
 * view from it. Each intent that edits the state ends with changed(), and view() recomputes
 * everything, validity included, so the page keeps no state of its own. The amount text is parsed
 * by readAmount twice: valid() needs a positive value, and submit() also needs it on the
 * hundredths step before it hands a Transaction to the store. After a save, a loop timer clears
 * the saved mark; reset, closing and destruction cancel that timer through stopSavedMark.
 */
#include "ui/EntryFormModel.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "common/JsonMember.h"
#include "common/Unicode.h"
#include "ledger/Categories.h"
#include "ledger/Cycle.h"
#include "ledger/Money.h"
#include "ledger/Time.h"
#include "ui/ScreenText.h"

namespace orvane {

namespace {

using F = Transaction::Field;

constexpr std::string_view kInitialCategory = kEnvie;

// Gives an empty string when the category offers no suggestions; submit later saves a blank
// sub-category as "Autre".
std::string firstSuggestion(std::string_view category) {
  auto list = subCategorySuggestions(category);
  return list.empty() ? std::string() : std::string(list.front());
}

// "12,35" for the warning's nearest valid values.
std::string frenchHundredths(double value) {
  // Drops as many trailing bytes as " €" has from formatMoney's text, so the warning shows only
  // the number in that format.
  std::string text = formatMoney(value);
  return text.substr(0, text.size() - std::string_view(" €").size());
}

}  // namespace

// The value comes from std::from_chars, but onStep is found by counting significant decimals on
// the digit strings themselves, so the double's binary rounding plays no part. Example "1.2e-1":
// one fractional digit and exponent -1 give 1 - (-1) = 2 decimals, which is on step.
AmountInput readAmount(std::string_view text) {
  std::string s(trimJs(text));
  for (char& c : s)
    if (c == ',') c = '.';
  // An empty or blank text has no value, and valid() treats that as a missing amount.
  if (s.empty()) return {};
  // Digits, one optional point, digits, an optional exponent: the forms a number field hands over.
  size_t i = 0;
  if (s[i] == '+' || s[i] == '-') ++i;
  std::string intDigits, fracDigits;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) intDigits += s[i++];
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) fracDigits += s[i++];
  }
  // A lone sign or point, such as "-" or ".", has no digits and is unreadable.
  if (intDigits.empty() && fracDigits.empty()) return {};
  long exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    const size_t start = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    // "1e" and "1e+" have no exponent digits, so they are refused.
    if (i == s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return {};
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    exponent = std::strtol(s.substr(start, i - start).c_str(), nullptr, 10);
  }
  if (i != s.size()) return {};
  double value = 0;
  // from_chars rejects a leading '+', so it is skipped; a '-' is left for from_chars to read.
  const char* begin = s.data() + (s[0] == '+' ? 1 : 0);
  auto res = std::from_chars(begin, s.data() + s.size(), value);
  // Out-of-range texts such as "1e999" fail here and count as unreadable.
  if (res.ec != std::errc() || !std::isfinite(value)) return {};
  // Decimals that count: the fractional digits without trailing zeros, moved by the exponent.
  while (!fracDigits.empty() && fracDigits.back() == '0') fracDigits.pop_back();
  // "12.3400" keeps "34" after its zeros are dropped, so it has 2 decimals and is on step;
  // "12.345" has 3 and is off step.
  long decimals = static_cast<long>(fracDigits.size()) - exponent;
  if (fracDigits.empty()) {
    // A whole number moved right by a negative exponent: count its trailing zeros.
    long zeros = 0;
    for (size_t k = intDigits.size(); k-- > 0 && intDigits[k] == '0';) ++zeros;
    // "1200e-4" has no fraction and two trailing zeros, so it gets -(-4) - 2 = 2 decimals (0.12),
    // on step. An all-zero integer such as "0e-9" counts 0 decimals, and a positive exponent gives
    // a negative count, which is also on step.
    decimals = intDigits.find_first_not_of('0') == std::string::npos ? 0 : -exponent - zeros;
  }
  return {value, decimals <= 2};
}

EntryFormModel::EntryFormModel(LedgerStore& store) : store_(store) { reset(); }

EntryFormModel::~EntryFormModel() { stopSavedMark(); }

// Called by the constructor and at each opening; ++fill_ tells the page to replace its inputs'
// texts with these initial ones.
void EntryFormModel::reset() {
  description_.clear();
  amountText_.clear();
  category_ = std::string(kInitialCategory);
  subCategory_ = firstSuggestion(kInitialCategory);
  date_ = todayDate(store_.clock());
  incoming_ = false;
  justSaved_ = false;
  amountWarning_.clear();
  stopSavedMark();
  ++fill_;
}

void EntryFormModel::opened() {
  reset();
  changed();
}

// Only the timer stops here; the texts stay until the next opening resets them.
void EntryFormModel::closed() { stopSavedMark(); }

void EntryFormModel::stopSavedMark() {
  if (savedTimer_ != 0) store_.loop().cancelTimer(savedTimer_);
  savedTimer_ = 0;
}

// Used by view() and submit(). !(x > 0) refuses zero, negatives and NaN alike. The step is not
// checked here, so a valid form can still be refused by submit.
bool EntryFormModel::valid() const {
  if (trimJs(description_).empty()) return false;
  const AmountInput amount = readAmount(amountText_);
  if (!amount.value || !(*amount.value > 0)) return false;
  // An entry without a day belongs to no cycle: the form stays invalid until a day is chosen.
  return !cycleLabel(date_).empty();
}

// Texts typed by the user do not bump fill_, because the page already shows them. Editing the
// amount drops any earlier step warning. An unknown field changes nothing and sends no view.
Status EntryFormModel::setField(const std::string& field, const std::string& value) {
  if (field == "description") {
    description_ = value;
  } else if (field == "amount") {
    amountText_ = value;
    amountWarning_.clear();
  } else if (field == "subCategory") {
    subCategory_ = value;
  } else if (field == "date") {
    date_ = value;
  } else {
    return Error(ErrorKind::Invalid, "Champ inconnu : " + field);
  }
  changed();
  return Status::success();
}

// Only names listed by formCategories are accepted. Switching overwrites the sub-category and the
// direction, and fill_ grows because the model itself set the sub-category's text.
Status EntryFormModel::chooseCategory(const std::string& category) {
  auto offered = formCategories();
  if (std::find(offered.begin(), offered.end(), category) == offered.end()) {
    return Error(ErrorKind::Invalid, "Catégorie inconnue : " + category);
  }
  category_ = category;
  subCategory_ = firstSuggestion(category);
  incoming_ = category == kRevenus;
  ++fill_;
  changed();
  return Status::success();
}

// Neither fill_ nor the category changes; only the sign that submit will save flips.
void EntryFormModel::toggleDirection() {
  incoming_ = !incoming_;
  changed();
}

// The category, sub-category, date and direction survive, so similar entries can follow one
// another. Callers send the view.
void EntryFormModel::clearEntry() {
  description_.clear();
  amountText_.clear();
  amountWarning_.clear();
  ++fill_;
}

// Returns false without a warning when the form is invalid, false with a warning when the amount
// is off step, and true only after store_.add.
bool EntryFormModel::submit() {
  if (!valid()) return false;
  const AmountInput amount = readAmount(amountText_);
  if (!amount.onStep) {
    // The field's step rule: hundredths counted from 0. Name the two nearest valid values.
    const double below = std::floor(*amount.value * 100) / 100;
    const double above = std::ceil(*amount.value * 100) / 100;
    amountWarning_ = "Saisissez une valeur valide : les deux plus proches sont " + frenchHundredths(below) + " et " +
                     frenchHundredths(above) + ".";
    changed();
    return false;
  }
  const std::string sous(trimJs(subCategory_));
  Transaction fields;
  fields.setText(F::Date, date_);
  fields.setText(F::Cycle, cycleLabel(date_));
  fields.setText(F::Description, std::string(trimJs(description_)));
  // The typed amount is positive, since valid() checked it, so the direction alone picks the
  // stored sign: 12.5 as an expense is saved as -12.5.
  fields.setMontant(incoming_ ? std::fabs(*amount.value) : -std::fabs(*amount.value));
  fields.setText(F::Panier, category_);
  fields.setText(F::SousCategorie, sous.empty() ? "Autre" : sous);
  store_.add(fields);

  clearEntry();
  justSaved_ = true;
  // A second save within kSavedMark cancels the first timer, so the mark lasts its full time after
  // the latest save.
  stopSavedMark();
  // The callback zeroes savedTimer_ first, so a later stopSavedMark does not cancel an id that has
  // already fired.
  savedTimer_ = store_.loop().startTimer(kSavedMark, [this] {
    savedTimer_ = 0;
    justSaved_ = false;
    changed();
  });
  changed();
  return true;
}

void EntryFormModel::cancel() {
  clearEntry();
  changed();
}

// valid is recomputed on each view, so the page's button state follows every edit.
Json EntryFormModel::view() const {
  Json categories = Json::array();
  for (auto name : formCategories()) {
    categories.push_back(Json{{"name", name}, {"colour", categoryColourRole(name)}, {"selected", name == category_}});
  }
  Json suggestions = Json::array();
  for (auto s : subCategorySuggestions(category_)) suggestions.push_back(s);
  const bool isValid = valid();
  return Json{
      {"fill", fill_},
      {"description", description_},
      {"amount", amountText_},
      {"amountWarning", amountWarning_},
      {"incoming", incoming_},
      {"directionGlyph", incoming_ ? "+" : "\u2212"},
      {"directionText", incoming_ ? "Entrée d’argent" : "Dépense"},
      {"category", category_},
      {"categories", std::move(categories)},
      {"subCategory", subCategory_},
      {"suggestions", std::move(suggestions)},
      {"date", date_},
      {"cycle", capitaliseWords(cycleLabel(date_))},
      {"valid", isValid},
      {"justSaved", justSaved_},
      {"submitLabel", justSaved_ ? "✓ Enregistré" : "Ajouter la dépense"},
  };
}

void EntryFormModel::install(CommandTable& table) {
  // Turns a Status into the reply: null on success, the error otherwise.
  auto answer = [](Status status) { return status.ok() ? Result<Json>(Json()) : Result<Json>(status.error()); };
  table.add("saisie.set_field", [this, answer](const Json& args, Reply reply) {
    reply(answer(setField(textMember(args, "field"), textMember(args, "value"))));
  });
  table.add("saisie.choose_category", [this, answer](const Json& args, Reply reply) {
    reply(answer(chooseCategory(textMember(args, "category"))));
  });
  table.add("saisie.toggle_direction", [this](const Json&, Reply reply) {
    toggleDirection();
    reply(Json());
  });
  // Answers {saved} rather than null, so the page can tell when a submit was refused.
  table.add("saisie.submit", [this](const Json&, Reply reply) { reply(Json{{"saved", submit()}}); });
  table.add("saisie.cancel", [this](const Json&, Reply reply) {
    cancel();
    reply(Json());
  });
}

}  // namespace orvane
