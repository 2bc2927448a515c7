// Files dropped on the window from the file manager: the host takes the dropped file's path (the
// page never sees the file) and hands it to whoever accepts files at that moment. Drags that start
// inside the page, and drags without files, stay the web view's own.
#pragma once

#include <functional>
#include <optional>
#include <string>

typedef struct _GtkWidget GtkWidget;

namespace orvane {

struct FileDropTarget {
  std::function<bool()> accepts;                 // whether a file may be dropped now
  std::function<void(bool)> hover;               // a file is over the window, or no more
  std::function<void(const std::string&)> drop;  // the dropped file's local path
};

// Takes over the file drags of `view` for `target`, for the widget's whole life.
void acceptFileDrops(GtkWidget* view, FileDropTarget target);

// The local path of the first file: URI of a text/uri-list (comment lines skipped); nothing when
// there is none.
std::optional<std::string> firstLocalPath(const std::string& uriList);

}  // namespace orvane
