// The host's rules that need no window: resolving a request to an interface file, the embedded
// table as the build produced it, the command table's answers, the URL opener's filter and the
// path taken from a file dropped on the window.
#include <gtest/gtest.h>
#include <pthread.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/BuildSettings.h"
#include "host/CompiledContext.h"
#include "host/FileDrop.h"
#include "host/InterfaceFiles.h"
#include "ui/CommandTable.h"
#include "ui/FoundationCommands.h"

namespace orvane {
namespace {

// Entries with no bytes: resolution only looks at the paths.
const EmbeddedFile kSite[] = {
    {"/index.html", nullptr, 0, 0},           {"/about.html", nullptr, 0, 0},    {"/docs/index.html", nullptr, 0, 0},
    {"/docs/index.html.html", nullptr, 0, 0}, {"/assets/app.js", nullptr, 0, 0},
};

// The order of tries shown here is: the request as given, then the request with ".html" added,
// then with "/index.html" added, and last the start page. Because "/docs/index.html.html" also
// exists, "/docs/index.html" could match two ways; the case proves the first try wins.
TEST(InterfaceFilesResolve, FollowsThePathThenHtmlThenIndexThenStartPage) {
  InterfaceFiles files(kSite);
  struct Case {
    const char* request;
    const char* served;
  };
  const Case cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/assets/app.js", "/assets/app.js"},
      {"/about", "/about.html"},       // path + ".html"
      {"/about.html", "/about.html"},  // exact before any suffix
      {"/docs", "/docs/index.html"},   // path + "/index.html"
      {"/docs/", "/docs/index.html"},
      {"/docs/index.html", "/docs/index.html"},  // exact wins over the ".html" suffix
      {"/nowhere/page", "/index.html"},          // unknown page: the start page's router decides
      {"/assets/missing.js", "/index.html"},
      {"about", "/about.html"},  // a relative path is read from the root
  };
  for (const Case& c : cases) {
    const EmbeddedFile* f = files.resolve(c.request);
    // When the table has a start page, every request gets some file. A null here would mean the
    // final fallback failed.
    ASSERT_NE(f, nullptr) << c.request;
    EXPECT_STREQ(f->path, c.served) << "request " << c.request;
  }
}

// When "/index.html" is not in the table, the fallback has nothing to give. Unknown paths, and
// even "/", then answer nullptr, while an exact path still resolves.
TEST(InterfaceFilesResolve, TableWithoutStartPageAnswersNothing) {
  const EmbeddedFile onlyScript[] = {{"/assets/app.js", nullptr, 0, 0}};
  InterfaceFiles files(onlyScript);
  EXPECT_EQ(files.resolve("/"), nullptr);
  EXPECT_EQ(files.resolve("/missing"), nullptr);
  EXPECT_NE(files.resolve("/assets/app.js"), nullptr);
}

// Only the last segment is searched for an extension. "/v1.2/LICENSE" has a dot only in a folder
// name, so it gets the generic binary type, just as an unknown extension does.
TEST(MediaType, FollowsTheExtensionOfTheLastSegment) {
  EXPECT_EQ(mediaTypeFor("/index.html"), "text/html");
  EXPECT_EQ(mediaTypeFor("/assets/app.js"), "text/javascript");
  EXPECT_EQ(mediaTypeFor("/assets/app.css"), "text/css");
  EXPECT_EQ(mediaTypeFor("/_app/version.json"), "application/json");
  EXPECT_EQ(mediaTypeFor("/fonts/a.woff2"), "font/woff2");
  EXPECT_EQ(mediaTypeFor("/v1.2/LICENSE"), "application/octet-stream");  // dot in a folder name
  EXPECT_EQ(mediaTypeFor("/archive.xyz"), "application/octet-stream");
}

// The table the build generated: every file unpacks to its recorded size, and the start page is
// the page the bundler produced.
TEST(EmbeddedInterface, EveryFileUnpacksAndTheStartPageLoadsTheBundle) {
  // The table is the one built into the program, so this test fails when the build packs the
  // interface wrongly.
  auto table = embeddedInterfaceFiles();
  ASSERT_FALSE(table.empty());
  for (const EmbeddedFile& f : table) {
    Result<std::string> bytes = decompress(f);
    ASSERT_TRUE(bytes.ok()) << f.path;
    EXPECT_EQ(bytes->size(), f.size) << f.path;
    // Storing a file may grow it by less than 16 bytes at most. For example, a 100-byte file must
    // be stored in at most 115 bytes.
    EXPECT_LT(f.compressedSize, f.size + 16) << f.path;
  }
  InterfaceFiles files(table);
  // resolve("/") is dereferenced without a check, so the test requires the generated table to hold
  // a start page.
  Result<std::string> index = decompress(*files.resolve("/"));
  ASSERT_TRUE(index.ok());
  // resolve would answer the start page for a missing asset, as it does for "/assets/missing.js"
  // above, so the assets are looked up with find instead.
  EXPECT_NE(index->find("/assets/app.js"), std::string::npos);
  EXPECT_NE(files.find("/assets/app.js"), nullptr);
  EXPECT_NE(files.find("/assets/app.css"), nullptr);
}

TEST(EmbeddedInterface, CorruptStreamIsAnErrorNotGarbage) {
  // These bytes are not a valid compressed stream. The error message must name the file's path.
  const unsigned char junk[] = {0xff, 0xff, 0xff, 0x00, 0x12};
  EmbeddedFile broken{"/index.html", junk, sizeof junk, 40};
  Result<std::string> bytes = decompress(broken);
  ASSERT_FALSE(bytes.ok());
  EXPECT_NE(bytes.error().message.find("/index.html"), std::string::npos);

  // A valid stream that unpacks to another size than recorded is refused too.
  auto table = embeddedInterfaceFiles();
  // This is a copy of a real entry with its recorded size raised by one. It unpacks without error,
  // but the size check must reject it.
  EmbeddedFile shifted = table.front();
  shifted.size += 1;
  EXPECT_FALSE(decompress(shifted).ok());
}

// Reads the calling thread's stack size through the GNU extension pthread_getattr_np. It returns 0
// if the attributes cannot be read, and 0 fails the size checks below.
std::size_t currentThreadStackSize() {
  pthread_attr_t attr;
  std::size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
  }
  return size;
}

// The drop's URI list as file managers send it: the first local file's path, escapes decoded;
// comment lines, blank lines and URIs that are not local files are passed over.
TEST(FileDrop, FirstLocalPathOfTheUriList) {
  // The cases show that lines may end in "\r\n" or "\n", that %C3%A9 is decoded as the UTF-8 bytes
  // of "é", and that only the first local file is taken (b.csv after a.csv is dropped). nullopt is
  // the answer when no line is a local file URI.
  const struct {
    std::string uris;
    std::optional<std::string> path;
  } cases[] = {
      {"file:///home/a/releve.csv\r\n", "/home/a/releve.csv"},
      {"file:///home/a/Relev%C3%A9%20mars.csv", "/home/a/Relevé mars.csv"},
      {"# dragged from the file manager\r\nfile:///tmp/a.csv\r\nfile:///tmp/b.csv\r\n", "/tmp/a.csv"},
      {"\r\nhttps://example.org/a.csv\r\nfile:///tmp/b.csv", "/tmp/b.csv"},
      {"https://example.org/a.csv\r\n", std::nullopt},
      {"not a uri\n# only a comment\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(firstLocalPath(c.uris), c.path) << c.uris;
}

// The checks after the call read stack and built, so they rely on the job having finished by the
// time runOnThreadWithStack returns.
TEST(CompiledContext, BuildsOnAThreadWithTheRequestedStack) {
  std::optional<Result<CompiledContext>> built;
  std::size_t stack = 0;
  Status thread = runOnThreadWithStack(8 * 1024 * 1024, [&] {
    stack = currentThreadStackSize();
    built.emplace(buildCompiledContext());
  });
  ASSERT_TRUE(thread.ok());
  EXPECT_EQ(stack, 8u * 1024 * 1024);
  ASSERT_TRUE(built->ok()) << built->error().message;
  // 4096 bytes of RGBA are 1024 pixels of four bytes each.
  EXPECT_EQ((*built)->iconRgba.size(), 4096u);

  // The size is the one asked for, not the system's default.
  ASSERT_TRUE(runOnThreadWithStack(1024 * 1024, [&] { stack = currentThreadStackSize(); }).ok());
  EXPECT_EQ(stack, 1024u * 1024);
}

TEST(CompiledContext, ThreadThatCannotBeCreatedIsReportedAndTheJobDoesNotRun) {
  bool ran = false;
  // A one-byte stack makes thread creation fail. The failure must come back as a Status with a
  // message, and the job must never be called.
  Status thread = runOnThreadWithStack(1, [&] { ran = true; });  // below PTHREAD_STACK_MIN
  ASSERT_FALSE(thread.ok());
  EXPECT_FALSE(thread.error().message.empty());
  EXPECT_FALSE(ran);
}

// A browser opener that records what it was asked and answers as told.
class RecordingOpener : public BrowserOpener {
 public:
  // opened keeps every URL in the order asked. When failure is set, each open answers that error.
  // Both answers are given before open returns.
  std::vector<std::string> opened;
  std::optional<Error> failure;
  void open(const std::string& url, std::function<void(Status)> done) override {
    opened.push_back(url);
    if (failure) {
      done(*failure);
    } else {
      done(Status::success());
    }
  }
};

// Answer counts the calls of its reply and keeps the latest result. The reply captures this, so
// the Answer must stay at the same address for as long as its reply can still be called.
struct Answer {
  int calls = 0;
  std::optional<Result<Json>> result;
  Reply reply() {
    return [this](Result<Json> r) {
      ++calls;
      result.emplace(std::move(r));
    };
  }
};

// The paint callback records each frame's moment and steps, so the tests can see what
// frame_painted passed on. table is declared last, so it is destroyed before the opener and the
// vectors it was given.
class FoundationCommandsTest : public ::testing::Test {
 protected:
  FoundationCommandsTest() {
    installFoundationCommands(table, opener, [this](double at, const Json& steps) {
      painted.push_back(at);
      stepsSeen.push_back(steps);
    });
  }
  Answer call(std::string_view name, const Json& args) {
    Answer answer;
    table.dispatch(name, args, answer.reply());
    return answer;
  }
  RecordingOpener opener;
  std::vector<double> painted;
  std::vector<Json> stepsSeen;
  CommandTable table;
};

TEST_F(FoundationCommandsTest, AppInfoGivesTheCompiledIdentity) {
  Answer a = call("app_info", Json::object());
  ASSERT_EQ(a.calls, 1);
  ASSERT_TRUE(a.result->ok());
  EXPECT_EQ(a.result->value(),
            (Json{{"name", "Orvane"}, {"version", "0.0.0-beta20"}, {"identifier", "io.orvane.app"}}));
}

// A call without steps is recorded as an empty object. A missing or non-numeric "at" is refused
// before the paint callback, so painted holds only the two moments that were accepted.
TEST_F(FoundationCommandsTest, FramePaintedHandsItsMomentAndStepsOnOrRefusesWithoutAMoment) {
  EXPECT_TRUE(call("frame_painted", Json{{"at", 1797000000123.5}}).result->ok());
  const Json steps{{"view:shell", 1797000000100.0}};
  EXPECT_TRUE(call("frame_painted", Json{{"at", 1797000000200.0}, {"steps", steps}}).result->ok());
  EXPECT_FALSE(call("frame_painted", Json::object()).result->ok());
  EXPECT_FALSE(call("frame_painted", Json{{"at", "maintenant"}}).result->ok());
  EXPECT_EQ(painted, (std::vector<double>{1797000000123.5, 1797000000200.0}));
  EXPECT_EQ(stepsSeen, (std::vector<Json>{Json::object(), steps}));
}

// fs_read_binary is not one of the commands installed here, so it must take the unknown-command
// path. That answer has kind NotFound and a message naming the command.
TEST_F(FoundationCommandsTest, UnknownCommandIsRefusedWithItsName) {
  Answer a = call("fs_read_binary", Json::object());
  ASSERT_EQ(a.calls, 1);
  ASSERT_FALSE(a.result->ok());
  EXPECT_EQ(a.result->error().kind, ErrorKind::NotFound);
  EXPECT_EQ(a.result->error().message, "Commande inconnue : fs_read_binary");
}

// The check is a prefix match on the text as given: an upper-case scheme or a leading space is
// refused. Refused addresses never reach the opener, and all of them get the same message.
TEST_F(FoundationCommandsTest, OpenUrlPassesOnlyTheFourSchemes) {
  struct Case {
    const char* url;
    bool opened;
  };
  const Case cases[] = {
      {"https://example.org/a?b=c", true}, {"http://127.0.0.1:8080/", true},
      {"mailto:moi@example.org", true},    {"tel:+33123456789", true},
      {"file:///etc/passwd", false},       {"javascript:alert(1)", false},
      {"ftp://example.org/", false},       {"orvane://app/index.html", false},
      {"HTTPS://example.org/", false},  // the allowed prefixes are matched as written
      {" https://example.org/", false},    {"", false},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so the size checked below counts only this case's opening.
    opener.opened.clear();
    Answer a = call("open_url", Json{{"url", c.url}});
    ASSERT_EQ(a.calls, 1) << c.url;
    EXPECT_EQ(a.result->ok(), c.opened) << c.url;
    EXPECT_EQ(opener.opened.size(), c.opened ? 1u : 0u) << c.url;
    if (!c.opened) {
      EXPECT_EQ(a.result->error().message,
                "Adresse refusée : seules les adresses mailto:, tel:, http:// et https:// peuvent être "
                "ouvertes.");
    }
  }
}

TEST_F(FoundationCommandsTest, OpenUrlReportsTheOpenersFailureAndMissingArguments) {
  // The opener's error comes back unchanged as the command's error.
  opener.failure = Error(ErrorKind::Failed, "Impossible d’ouvrir l’adresse : aucun navigateur");
  Answer failed = call("open_url", Json{{"url", "https://example.org"}});
  ASSERT_FALSE(failed.result->ok());
  EXPECT_EQ(failed.result->error().message, "Impossible d’ouvrir l’adresse : aucun navigateur");

  // A missing url, a url that is not a string, and a wrongly named key all count as Invalid
  // arguments.
  for (const Json& args : {Json::object(), Json{{"url", 42}}, Json{{"adresse", "https://x"}}}) {
    Answer a = call("open_url", args);
    ASSERT_FALSE(a.result->ok()) << args.dump();
    EXPECT_EQ(a.result->error().kind, ErrorKind::Invalid);
  }
}

// Whatever the handler does, dispatch answers exactly once. A second reply is ignored. A thrown
// exception becomes a Failed answer. A reply kept and called later still counts once. Null
// arguments reach the handler as an empty object. Arguments that are not an object are refused as
// Invalid.
TEST(CommandTable, AnswersExactlyOnceWhateverTheHandlerDoes) {
  CommandTable table;
  table.add("twice", [](const Json&, Reply reply) {
    reply(Json(1));
    reply(Json(2));
  });
  // at throws on the missing key, and that exception must come back as an answer instead of
  // escaping dispatch.
  table.add("throws", [](const Json& args, Reply) { (void)args.at("missing"); });
  Reply later;
  table.add("later", [&later](const Json&, Reply reply) { later = reply; });
  table.add("echo", [](const Json& args, Reply reply) { reply(args); });

  Answer twice;
  table.dispatch("twice", Json::object(), twice.reply());
  EXPECT_EQ(twice.calls, 1);
  EXPECT_EQ(twice.result->value(), Json(1));

  Answer thrown;
  table.dispatch("throws", Json::object(), thrown.reply());
  ASSERT_EQ(thrown.calls, 1);
  EXPECT_EQ(thrown.result->error().kind, ErrorKind::Failed);

  Answer deferred;
  table.dispatch("later", Json::object(), deferred.reply());
  EXPECT_EQ(deferred.calls, 0);
  // The reply is called after dispatch has returned; the answer only arrives now.
  later(Json("fini"));
  EXPECT_EQ(deferred.calls, 1);
  EXPECT_EQ(deferred.result->value(), Json("fini"));

  Answer noArgs;
  table.dispatch("echo", Json(nullptr), noArgs.reply());
  EXPECT_EQ(noArgs.result->value(), Json::object());

  Answer badArgs;
  table.dispatch("echo", Json::array({1, 2}), badArgs.reply());
  ASSERT_EQ(badArgs.calls, 1);
  EXPECT_EQ(badArgs.result->error().kind, ErrorKind::Invalid);
}

// The second add throws logic_error, and the first registration stays the only name.
TEST(CommandTable, RegisteringANameTwiceIsRefused) {
  CommandTable table;
  table.add("app_info", [](const Json&, Reply reply) { reply(Json(nullptr)); });
  EXPECT_THROW(table.add("app_info", [](const Json&, Reply reply) { reply(Json(nullptr)); }), std::logic_error);
  EXPECT_EQ(table.names(), std::vector<std::string>{"app_info"});
}

}  // namespace
}  // namespace orvane
