/*
 * Makes F1 to F12 hot keys that post WM_HOTKEY with their id to a target. Each Register adds an
 * application-wide QShortcut and, on the first call only, tries to make a desktop-wide grab
 * through makeGrab_. On X11 that grab is a native event filter on the Qt application's xcb
 * connection, and it calls Pressed for grabbed keys. Pressed first offers the key to the focused
 * widget, and otherwise posts to every id registered on that key. Unregister releases the key's
 * grab and deletes its shortcut, and the destructor unregisters every id.
 */
#include "shell/frame/function_keys.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

#include "core/base/event_log.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/x11_key_grab.h"

namespace ORV {
namespace {

// The X11 grab on the connection of the program's own windows, fed from the
// application's event loop.
class QtX11KeyGrab final : public GlobalKeyGrab, public QAbstractNativeEventFilter {
 public:
  QtX11KeyGrab(xcb_connection_t* connection, xcb_window_t root, std::function<void(int)> pressed)
      : grab_(connection, root, std::move(pressed)) {
    // Every native event of the application now passes through nativeEventFilter. The destructor
    // removes the filter only while the application still exists.
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  ~QtX11KeyGrab() override {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
  }
  bool Grab(int key) override { return grab_.Grab(key); }
  void Release(int key) override { grab_.Release(key); }
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    // Only xcb events reach the grab; returning true keeps Qt from handling the event as well.
    return type == "xcb_generic_event_t" && grab_.HandleEvent(message);
  }

 private:
  X11KeyGrab grab_;
};

}  // namespace

std::unique_ptr<GlobalKeyGrab> MakeGlobalKeyGrab(std::function<void(int)> pressed) {
  // Wayland, offscreen and other platforms get no grab, and Register logs that once.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) return nullptr;
  // The grab is made on the root window of the connection's first screen.
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  if (!screen) return nullptr;
  return std::make_unique<QtX11KeyGrab>(connection, screen->root, std::move(pressed));
}

FunctionKeys::FunctionKeys(GrabMaker makeGrab) : makeGrab_(std::move(makeGrab)) {}

FunctionKeys::~FunctionKeys() {
  while (!keys_.empty()) Unregister(keys_.begin()->first);
}

bool FunctionKeys::Register(QWidget* window, std::shared_ptr<OS::MessageTarget> target, int id, int key) {
  if (!window || key < 0 || key >= kFunctionKeys) return false;
  // Registering an id again replaces its earlier key: the old shortcut is deleted and its grab
  // released first.
  Unregister(id);
  Key& entry = keys_[id];
  entry.key = key;
  entry.target = target;
  // Key 0 becomes Qt::Key_F1 and key 11 becomes Qt::Key_F12, since Qt's F-key codes are
  // consecutive.
  auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F1 + key), window);
  shortcut->setContext(Qt::ApplicationShortcut);
  QObject::connect(shortcut, &QShortcut::activated, shortcut,
                   [target, id] { target->PostMessage(WM_HOTKEY, static_cast<OS::WPARAM>(id), 0); });
  entry.shortcut = shortcut;

  // The grab is tried once, on the first registration; a failure is not retried later.
  if (!grabTried_) {
    grabTried_ = true;
    if (makeGrab_) grab_ = makeGrab_([this](int pressed) { Pressed(pressed); });
    if (!grab_) {
      LogError("FunctionKeys::Register() - the display server (" + QGuiApplication::platformName().toStdString() +
               ") allows no system-wide keys: F1-F12 mark only while the program has the focus");
    }
  }
  if (grab_) {
    // A key another program holds still registers (true), and it then works only through its
    // shortcut.
    entry.grabbed = grab_->Grab(key);
    if (!entry.grabbed)
      LogError("FunctionKeys::Register() - F" + std::to_string(key + 1) +
               " is held by another program: it marks only while the program has the focus");
  }
  return true;
}

void FunctionKeys::Unregister(int id) {
  auto it = keys_.find(id);
  if (it == keys_.end()) return;
  if (it->second.grabbed && grab_) grab_->Release(it->second.key);
  // The QPointer is null when the window already deleted the shortcut, and deleting null does
  // nothing.
  delete it->second.shortcut.data();
  keys_.erase(it);
}

void FunctionKeys::Pressed(int key) {
  // The display server reports a grabbed key to the grab whichever window
  // has the focus. While the program has the keyboard, the key is the
  // program's, as if typed into it: the widget with the focus may take it
  // for itself first (F2 edits a sheet's cell), as it may take the
  // shortcut's key; else the shortcut marks.
  if (QObject* focus = QGuiApplication::focusWindow() ? QGuiApplication::focusObject() : nullptr) {
    const auto code = static_cast<int>(Qt::Key_F1) + key;
    QKeyEvent override(QEvent::ShortcutOverride, code, Qt::NoModifier);
    // The event starts ignored, so only a widget that wants the key accepts it.
    override.ignore();
    QCoreApplication::sendEvent(focus, &override);
    if (override.isAccepted()) {
      QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
      QCoreApplication::sendEvent(focus, &press);
      // The release goes to whatever has the focus after the press, since the press may move the
      // focus.
      if (QObject* now = QGuiApplication::focusObject()) {
        QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier);
        QCoreApplication::sendEvent(now, &release);
      }
      return;
    }
  }
  // Every id registered on this key gets its own message.
  for (const auto& [id, entry] : keys_) {
    if (entry.key == key && entry.target) entry.target->PostMessage(WM_HOTKEY, static_cast<OS::WPARAM>(id), 0);
  }
}

}  // namespace ORV
