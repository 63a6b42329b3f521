// DisplayChoice.h: which of Qt's platforms the desktop windows can start on, decided
// before Qt is started, because Qt aborts the process when its platform can't start.
#pragma once

#include <optional>
#include <string>

namespace sablewick {

/// The Qt platform to start with, for QApplication's `-platform`: the first of
/// QT_QPA_PLATFORM's `;`-separated choices that can start, or, when it is not set,
/// Wayland where WAYLAND_DISPLAY names a compositor that answers, else X11 where
/// DISPLAY names a server that answers. A platform counts only when its plugin is
/// installed; Wayland when its socket accepts a connection; X11 when the server
/// does. A platform without a display (offscreen, minimal…) needs its plugin only.
/// No result when none can start: a stale WAYLAND_DISPLAY with no X server, no
/// Qt Wayland plugin on a Wayland-only session, nothing set at all.
std::optional<std::string> chooseQtPlatform();

}  // namespace sablewick
