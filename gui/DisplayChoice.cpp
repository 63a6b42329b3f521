// DisplayChoice.cpp: checks of the display servers and of Qt's platform plugins.
#include "DisplayChoice.h"

#include <QDir>
#include <QLibraryInfo>
#include <QStringList>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace sablewick {
namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

/// Whether an X server answers at $DISPLAY. libxcb is what Qt's X platform uses
/// anyway; it is looked up at run time so the module does not link it.
bool canConnectToX() {
    if (environment("DISPLAY").empty())
        return false;
    void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!xcb)
        return false;  // Qt's X platform couldn't load either
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    const auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
    const auto hasError = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
    bool reachable = false;
    if (connect && hasError && disconnect) {
        void* connection = connect(nullptr, nullptr);
        reachable = hasError(connection) == 0;
        disconnect(connection);
    }
    dlclose(xcb);
    return reachable;
}

/// Whether a Wayland compositor accepts a connection where libwayland-client would
/// look: WAYLAND_SOCKET (a descriptor handed over, trusted), else WAYLAND_DISPLAY
/// ("wayland-0" when unset) as a path, or a name in XDG_RUNTIME_DIR.
bool canConnectToWayland() {
    if (!environment("WAYLAND_SOCKET").empty())
        return true;
    std::string name = environment("WAYLAND_DISPLAY");
    if (name.empty())
        name = "wayland-0";
    std::string path = name;
    if (!name.starts_with('/')) {
        const std::string runtime = environment("XDG_RUNTIME_DIR");
        if (runtime.empty())
            return false;
        path = runtime + "/" + name;
    }
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

/// Whether the plugin of platform `name` is installed where Qt looks
/// (QT_PLUGIN_PATH, then Qt's own plugin folder). A Wayland platform's file names
/// its flavour ("libqwayland-generic.so" serves "wayland").
bool hasPlatformPlugin(const QString& name) {
    QStringList folders;
    for (const QString& folder : QString::fromLocal8Bit(qgetenv("QT_PLUGIN_PATH"))
                                     .split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders << folder;
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath);
    QStringList files{QStringLiteral("libq") + name + QStringLiteral(".so")};
    if (name == QLatin1String("wayland"))
        files << QStringLiteral("libqwayland-generic.so") << QStringLiteral("libqwayland-egl.so");
    for (const QString& folder : folders) {
        const QDir platforms(folder + QStringLiteral("/platforms"));
        for (const QString& file : files) {
            if (platforms.exists(file))
                return true;
        }
    }
    return false;
}

bool canStart(const QString& choice) {
    // "xcb:option=value" and the like: the platform's name comes before the colon.
    const QString name = choice.section(QLatin1Char(':'), 0, 0).trimmed();
    if (name.isEmpty() || !hasPlatformPlugin(name))
        return false;
    if (name.startsWith(QLatin1String("wayland")))
        return canConnectToWayland();
    if (name == QLatin1String("xcb"))
        return canConnectToX();
    return true;
}

}  // namespace

std::optional<std::string> chooseQtPlatform() {
    QStringList choices;
    const QString requested = QString::fromLocal8Bit(qgetenv("QT_QPA_PLATFORM"));
    if (!requested.trimmed().isEmpty()) {
        choices = requested.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    } else {
        if (!environment("WAYLAND_DISPLAY").empty())
            choices << QStringLiteral("wayland");
        choices << QStringLiteral("xcb");
    }
    for (const QString& choice : choices) {
        if (canStart(choice))
            return choice.trimmed().toStdString();
    }
    return std::nullopt;
}

}  // namespace sablewick
