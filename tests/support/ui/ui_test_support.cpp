/*
 * Drives the GUI thread's event loop for the tests, pins the DPI, sends mouse input and renders
 * widgets to images. SaveMessageBoxArtifact chains the parts: it shows a box, waits with
 * ProcessEventsUntil and then RunUntilIdle, and saves through SaveUiArtifact, which renders again
 * with RenderAtUnitScale when the grab's pixels do not match the widget's size. Every mouse helper
 * goes through SendMouse, which delivers its event synchronously, so the widget has handled it
 * when the call returns.
 */
#include "ui_test_support.h"

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include "platform/ui/dialog.h"
#include "platform/ui/dpi.h"
#include "platform/ui/message_box.h"

namespace ORV::Test {

bool ProcessEventsUntil(const std::function<bool()>& done, int limitMs) {
  QElapsedTimer clock;
  clock.start();
  // The condition is tested before the clock, so one that already holds returns true at once. Each
  // pass handles events for up to 10 ms, so the limit can be overrun by about one pass.
  while (!done()) {
    if (clock.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

bool RunUntilIdle(int limitMs) {
  // Posted events are handled in the order they came, so once a marker
  // posted now is handled so is everything before it; the loop is about to
  // block on its next pass, after the program's own idle handlers (connected
  // before this wait's) have run.
  QEventLoop loop;
  QObject marker;
  bool handled = false;
  // Queued, the lambda runs only when this loop handles posted events, after every event posted
  // before it.
  QMetaObject::invokeMethod(
      &marker, [&handled] { handled = true; }, Qt::QueuedConnection);
  // With the loop as context, the connection goes when the loop does. The first wait the
  // dispatcher begins after the marker ran ends the loop.
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop, [&] {
    if (handled) loop.quit();
  });
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
  guard.start(limitMs);
  loop.exec();
  if (!handled) ADD_FAILURE() << "the GUI thread did not handle its events within " << limitMs << " ms";
  return handled;
}

int RunModal(UI::Dialog& dialog, const std::function<void()>& script) {
  bool leftOpen = false;
  // Posted now but handled only once DoModal's loop runs, so the script runs inside the modal
  // loop.
  QTimer::singleShot(0, &dialog, [&] {
    script();
    if (dialog.isVisible()) {
      leftOpen = true;
      // Ending the dialog here keeps DoModal from hanging the test.
      dialog.done(-1);
    }
  });
  const int result = dialog.DoModal();
  EXPECT_FALSE(leftOpen) << "the script left the dialog open";
  return result;
}

ScopedDpi::ScopedDpi(int dpi) {
  SetDpiProvider([dpi] { return dpi; });
}

ScopedDpi::~ScopedDpi() { UI::InstallScreenDpiProvider(); }

QImage RenderAtUnitScale(QWidget& widget) {
  widget.ensurePolished();
  // The image has no device pixel ratio, so it takes one pixel per widget unit. The fill gives
  // areas the widget leaves unpainted a defined value.
  QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  widget.render(&image);
  return image;
}

namespace {

void SendMouse(QWidget& widget, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held,
               Qt::KeyboardModifiers modifiers, QPoint at) {
  QMouseEvent event(type, QPointF(at), widget.mapToGlobal(QPointF(at)), button, held, modifiers);
  QApplication::sendEvent(&widget, &event);
}

}  // namespace

void MouseMove(QWidget& widget, QPoint at, Qt::MouseButtons held, Qt::KeyboardModifiers modifiers) {
  SendMouse(widget, QEvent::MouseMove, Qt::NoButton, held, modifiers, at);
}

void MousePress(QWidget& widget, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint at) {
  SendMouse(widget, QEvent::MouseButtonPress, button, button, modifiers, at);
}

void MouseRelease(QWidget& widget, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint at) {
  SendMouse(widget, QEvent::MouseButtonRelease, button, Qt::NoButton, modifiers, at);
}

void MouseClick(QWidget& widget, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint at) {
  MousePress(widget, button, modifiers, at);
  MouseRelease(widget, button, modifiers, at);
}

void MouseDClick(QWidget& widget, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint at) {
  MousePress(widget, button, modifiers, at);
  SendMouse(widget, QEvent::MouseButtonDblClick, button, button, modifiers, at);
}

QImage SaveUiArtifact(QWidget& widget, const std::string& name) {
  const QString dir = QStringLiteral(ORV_UI_ARTIFACT_DIR);
  QDir().mkpath(dir);
  widget.ensurePolished();
  // The reviewer's picture is what the screen shows, in device pixels.
  QImage shown = widget.grab().toImage();
  EXPECT_TRUE(shown.save(dir + u'/' + QString::fromStdString(name) + QStringLiteral(".png"))) << name;
  // With a ratio of 1 the size is in raw pixels and equals the widget's only at a scale of 1. At
  // 1.5, a 100x40 widget grabs as 150x60 and is rendered again.
  shown.setDevicePixelRatio(1.0);
  if (shown.size() == widget.size()) return shown;
  // On a scaled screen the tests still probe one pixel per widget unit.
  return RenderAtUnitScale(widget);
}

QImage SaveMessageBoxArtifact(const UI::MessageBoxRecord& record, const std::string& name) {
  const std::unique_ptr<QMessageBox> box = UI::MakeMessageBox(nullptr, record.text, record.caption, record.type);
  box->setWindowModality(Qt::NonModal);
  box->show();
  EXPECT_TRUE(ProcessEventsUntil([&] { return box->isVisible(); }));
  EXPECT_TRUE(RunUntilIdle());
  const QImage shown = SaveUiArtifact(*box, name);
  box->close();
  return shown;
}

}  // namespace ORV::Test
