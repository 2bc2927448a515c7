/*
 * Registers the vault commands, each a thin call into VaultBinding or the device database.
 * statusReply turns the binding's Status callbacks into replies of null or the error, and
 * vault_recent runs the recent-store listing through runBlocking before answering with the list.
 */
#include "ui/VaultCommands.h"

#include "vault/RecentStores.h"

namespace orvane {

std::function<void(Status)> statusReply(Reply reply) {
  return [reply = std::move(reply)](Status status) {
    reply(status.ok() ? Result<Json>(Json()) : Result<Json>(status.error()));
  };
}

namespace {

Json recentJson(const std::vector<StoreRef>& refs) {
  Json out = Json::array();
  for (const auto& ref : refs) {
    Json item = ref.toJson();
    item["key"] = storeRefKey(ref);
    item["name"] = storeDisplayName(ref);
    out.push_back(std::move(item));
  }
  return out;
}

}  // namespace

void installVaultCommands(CommandTable& table, VaultBinding& binding, DeviceDatabase& database, EventLoop& loop) {
  table.add("vault_open_local",
            [&binding](const Json&, Reply reply) { binding.openLocal(statusReply(std::move(reply))); });
  table.add("vault_bind", [&binding](const Json& args, Reply reply) {
    // A missing "ref" parses from an empty object; a ref with no backend is refused before the
    // binding is touched.
    const StoreRef ref = StoreRef::fromJson(args.value("ref", Json::object()));
    if (ref.backend.empty()) {
      reply(Error(ErrorKind::Invalid, "Coffre inconnu."));
      return;
    }
    binding.bind(ref, statusReply(std::move(reply)));
  });
  table.add("vault_recent", [&database, &loop](const Json&, Reply reply) {
    runBlocking<Result<std::vector<StoreRef>>>(
        loop, [&database] { return listRecentStores(database); },
        [reply = std::move(reply)](Result<std::vector<StoreRef>> refs) {
          reply(refs.ok() ? Result<Json>(recentJson(*refs)) : Result<Json>(refs.error()));
        });
  });
  table.add("vault_switch", [&binding](const Json&, Reply reply) {
    // Replies null right after asking the binding to switch, without waiting on any result.
    binding.switchStore();
    reply(Json());
  });
  table.add("vault_sync_now", [&binding](const Json&, Reply reply) { binding.syncNow(statusReply(std::move(reply))); });
  table.add("vault_refresh", [&binding](const Json& args, Reply reply) {
    RefreshOptions options;
    auto silent = args.find("silent");
    // silent is true only for a JSON true: a missing key, 1 or the string "true" all give false.
    options.silent = silent != args.end() && silent->is_boolean() && silent->get<bool>();
    // The refresh callback carries no status, so the reply is always null.
    binding.refresh(options, [reply = std::move(reply)] { reply(Json()); });
  });
}

}  // namespace orvane
