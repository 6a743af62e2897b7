/*
 * Pumps Qt events for a set time, and pictures a window with its popup from a screen grab or,
 * failing that, by painting.
 */
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include "tools/screens/screens.h"

void Settle(int ms) {
  QElapsedTimer clock;
  clock.start();
  // Time is checked only between rounds, so slow handlers can overrun `ms`; zero handles no
  // events.
  while (clock.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QTest::qWait(10);
  }
}

QPixmap WindowWithPopup(QWidget& window, QWidget* popup) {
  const QRect frame(window.mapToGlobal(QPoint(0, 0)), window.size());
  QPixmap screen;
  if (QScreen* primary = QGuiApplication::primaryScreen())
    screen = primary->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  if (popup == nullptr) return screen.isNull() ? window.grab() : screen;
  // A screen grab that holds the popup differs from the window alone where
  // the popup is; otherwise draw the popup in ourselves.
  QPixmap composed = window.grab();
  if (!screen.isNull() && screen.size() == composed.size()) {
    const QRect inside(popup->mapToGlobal(QPoint(0, 0)) - frame.topLeft(), popup->size());
    // Image pixels are device pixels: at ratio 2, a centre of (100, 50) is probed at (200, 100).
    const QPoint probe = inside.center() * composed.devicePixelRatio();
    // Equal colours here prove nothing, but painting the popup in is right either way.
    if (screen.toImage().pixel(probe) != composed.toImage().pixel(probe)) return screen;
  }
  QPainter painter(&composed);
  painter.drawPixmap(popup->mapToGlobal(QPoint(0, 0)) - frame.topLeft(), popup->grab());
  painter.end();
  return composed;
}
