// The window "main": a GTK window holding the web view that shows the interface.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <span>
#include <string>

#include "host/Bridge.h"
#include "platform/BrowserOpener.h"

namespace orvane {

struct MainWindowParts {
  WebKitWebContext* context;
  std::span<const unsigned char> iconRgba;  // 32 × 32 RGBA, alive for the whole run
  Bridge* bridge;
  BrowserOpener* browserOpener;  // for http and https links the view will not follow
  bool controlledByAutomation;
  std::string theme;  // "dark" or "light", applied before the first paint
};

// Creates the window "main" (title, sizes, icon, colour) and its web view, wires the view's
// navigation, context-menu and bridge rules and its keys (Ctrl+Q closes the window), applies the
// theme, shows the window and starts loading the start page.
// Returns the view. Call once, on the main thread, once the toolkit is set up.
WebKitWebView* createMainWindow(const MainWindowParts& parts);

// Applies `theme` ("dark" or "light") to the view: its background (seen before the page paints)
// and the script that marks the page's <html> with the theme at document start, so that a page
// loaded from now on never shows the other theme first. The page already shown switches by itself.
void applyWindowTheme(WebKitWebView* view, const std::string& theme);

}  // namespace orvane
