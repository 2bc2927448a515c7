/*
 * Registers three commands that need no ledger: the build settings, a guarded URL open, and the
 * page's first-paint report. A failed argument check replies with a French error and stops before
 * anything else runs.
 */
#include "ui/FoundationCommands.h"

#include <array>
#include <string>
#include <utility>

#include "common/BuildSettings.h"

namespace orvane {

bool isOpenableUrl(std::string_view url) {
  static constexpr std::array<std::string_view, 4> kAllowedPrefixes = {"mailto:", "tel:", "http://", "https://"};
  for (std::string_view prefix : kAllowedPrefixes) {
    if (url.substr(0, prefix.size()) == prefix) return true;
  }
  return false;
}

void installFoundationCommands(CommandTable& table, BrowserOpener& opener,
                               std::function<void(double at, const Json& steps)> framePainted) {
  table.add("app_info", [](const Json&, Reply reply) {
    reply(Json{{"name", build::kProductName}, {"version", build::kVersion}, {"identifier", build::kAppId}});
  });

  // The URL must be a JSON string; a number or a missing member is refused before the prefix
  // check.
  table.add("open_url", [&opener](const Json& args, Reply reply) {
    auto url = args.find("url");
    if (url == args.end() || !url->is_string()) {
      reply(Error(ErrorKind::Invalid, "Adresse manquante : l’argument « url » est attendu."));
      return;
    }
    const std::string& text = url->get_ref<const std::string&>();
    if (!isOpenableUrl(text)) {
      reply(Error(ErrorKind::Invalid,
                  "Adresse refusée : seules les adresses mailto:, tel:, http:// et https:// "
                  "peuvent être ouvertes."));
      return;
    }
    // The reply is sent from the opener's completion, once the handler has started or failed.
    opener.open(text, [reply](Status status) {
      if (status.ok()) {
        reply(Json(nullptr));
      } else {
        reply(status.error());
      }
    });
  });

  // A non-number `at` is refused, and `steps` defaults to an empty object. The reply is null even
  // when framePainted is empty and nothing receives the moment.
  table.add("frame_painted", [framePainted = std::move(framePainted)](const Json& args, Reply reply) {
    auto at = args.find("at");
    if (at == args.end() || !at->is_number()) {
      reply(Error(ErrorKind::Invalid, "Instant manquant : l’argument « at » est attendu."));
      return;
    }
    if (framePainted) framePainted(at->get<double>(), args.value("steps", Json::object()));
    reply(Json(nullptr));
  });
}

}  // namespace orvane
