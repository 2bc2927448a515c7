#include "ui/AutomationCommands.h"

#include "common/JsonMember.h"

namespace orvane {

void PresetFolderPicker::pickFolder(const std::string& title, std::function<void(std::optional<std::string>)> done) {
  if (preset_) {
    std::optional<std::string> path = std::move(preset_);
    preset_.reset();
    done(std::move(path));
    return;
  }
  inner_.pickFolder(title, std::move(done));
}

void installAutomationCommands(CommandTable& table, PresetFolderPicker& folders, EventSink& events) {
  table.add("automation_pick_folder", [&folders](const Json& args, Reply reply) {
    folders.preset(textMember(args, "path"));
    reply(Json());
  });
  table.add("automation_emit", [&events](const Json& args, Reply reply) {
    auto name = args.find("name");
    if (name == args.end() || !name->is_string()) {
      reply(Error(ErrorKind::Invalid, "automation_emit : nom d’événement attendu"));
      return;
    }
    events.emit(name->get<std::string>(), args.value("payload", Json(nullptr)));
    reply(Json(nullptr));
  });
}

}  // namespace orvane
