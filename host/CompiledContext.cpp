/*
 * Builds the compiled context, checking that the start page unpacks and that the icon has the
 * expected byte count. Also runs a job on a new thread with a chosen stack size and blocks until
 * it ends.
 */
#include "host/CompiledContext.h"

#include <pthread.h>

#include <cstring>
#include <string>

#include "host/WindowIcon.h"

namespace orvane {

Result<CompiledContext> buildCompiledContext() {
  CompiledContext context{InterfaceFiles(embeddedInterfaceFiles()), kWindowIconRgba};
  const EmbeddedFile* index = context.files.find("/index.html");
  if (index == nullptr) return Error(ErrorKind::NotFound, "the interface has no /index.html");
  // Unpacking the start page proves the table and the decoder agree before a window exists.
  Result<std::string> page = decompress(*index);
  if (!page.ok()) return page.error();
  if (context.iconRgba.size() != kWindowIconBytes) {
    return Error(ErrorKind::Invalid, "the window icon is not 32 × 32 RGBA");
  }
  return context;
}

namespace {
// Adapts the std::function to pthread's void*(void*) entry. The pointed-to job outlives the thread
// because the caller joins before returning.
void* runJob(void* job) {
  (*static_cast<const std::function<void()>*>(job))();
  return nullptr;
}
}  // namespace

Status runOnThreadWithStack(std::size_t stackBytes, const std::function<void()>& job) {
  pthread_attr_t attr;
  int rc = pthread_attr_init(&attr);
  if (rc == 0) rc = pthread_attr_setstacksize(&attr, stackBytes);
  pthread_t thread;
  if (rc == 0) {
    // const is cast away only to pass the pointer through void*. runJob reads it back as const.
    rc = pthread_create(&thread, &attr, runJob, const_cast<std::function<void()>*>(&job));
  }
  pthread_attr_destroy(&attr);
  // pthread functions return their error number instead of setting errno, hence strerror(rc).
  if (rc != 0) return Error(ErrorKind::Failed, std::strerror(rc));
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace orvane
