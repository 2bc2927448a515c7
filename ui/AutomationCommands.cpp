/*
 * Wraps the platform folder and file choosers so that a preset path answers the next request
 * instead of a dialog, and registers commands that set those presets or emit an event to the page.
 * Each picker uses its preset through answerPreset, and when none is set the request passes to the
 * wrapped chooser. The pick commands only store the path and reply at once, so a test must send
 * one before the page asks for the choice.
 */
#include "ui/AutomationCommands.h"

#include "common/JsonMember.h"

namespace orvane {

namespace {

// Hands a preset path to `done` once and forgets it; false when there is none.
bool answerPreset(std::optional<std::string>& preset, std::function<void(std::optional<std::string>)>& done) {
  if (!preset) return false;
  // An empty preset stands for a chooser the user cancelled.
  std::optional<std::string> path = preset->empty() ? std::nullopt : std::move(preset);
  // Moving out of the optional leaves it engaged, so it must be reset here or every later pick
  // would answer from the moved-from preset instead of reaching the inner chooser.
  preset.reset();
  done(std::move(path));
  return true;
}

}  // namespace

void PresetFolderPicker::pickFolder(const std::string& title, std::function<void(std::optional<std::string>)> done) {
  // answerPreset takes `done` by reference and moves it only when it answers, so `done` is still
  // intact when it is handed to the inner chooser.
  if (!answerPreset(preset_, done)) inner_.pickFolder(title, std::move(done));
}

void PresetFilePicker::pickFile(const std::string& title, const FileFilter& filter,
                                std::function<void(std::optional<std::string>)> done) {
  if (!answerPreset(preset_, done)) inner_.pickFile(title, filter, std::move(done));
}

void installAutomationCommands(CommandTable& table, PresetFolderPicker& folders, PresetFilePicker& files,
                               EventSink& events) {
  table.add("automation_pick_folder", [&folders](const Json& args, Reply reply) {
    folders.preset(textMember(args, "path"));
    reply(Json());
  });
  table.add("automation_pick_file", [&files](const Json& args, Reply reply) {
    files.preset(textMember(args, "path"));
    reply(Json());
  });
  table.add("automation_emit", [&events](const Json& args, Reply reply) {
    auto name = args.find("name");
    if (name == args.end() || !name->is_string()) {
      reply(Error(ErrorKind::Invalid, "automation_emit : nom d’événement attendu"));
      return;
    }
    // A missing payload is emitted as null.
    events.emit(name->get<std::string>(), args.value("payload", Json(nullptr)));
    reply(Json(nullptr));
  });
}

}  // namespace orvane
