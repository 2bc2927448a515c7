// The private URL scheme that serves the interface files to the web view.
#pragma once

#include <webkit2/webkit2.h>

#include "host/InterfaceFiles.h"

namespace orvane {

// Registers host::kScheme on `context`: every request is answered from `files` (see
// InterfaceFiles::resolve) with the decompressed bytes, the media type of the file's extension
// and no content-security policy. The scheme is secure (a secure context for the page) and
// CORS-enabled (module scripts and fetch() work between its own URLs). `files` must outlive
// `context`. Call on the main thread; requests are answered on it.
void registerInterfaceScheme(WebKitWebContext* context, const InterfaceFiles& files);

// Whether `uri` is a page of the private scheme.
bool isInterfaceUri(const char* uri);

}  // namespace orvane
