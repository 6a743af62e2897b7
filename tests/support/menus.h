#pragma once
// Right-click menus as a user meets them in the window tests: opened by a
// real context-menu event on a widget, and an item chosen with a mouse click.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace qm::test {

// The menu a right click at `position` (the widget's coordinates) opened, if any.
inline QMenu* RightClick(QWidget* widget, QPoint position) {
  QContextMenuEvent event(QContextMenuEvent::Mouse, position, widget->mapToGlobal(position));
  QApplication::sendEvent(widget, &event);
  return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// Clicks the item with this text, which must be there and enabled.
inline void ChooseMenuItem(QMenu& menu, const QString& text) {
  for (QAction* action : menu.actions()) {
    if (action->text() != text) continue;
    ASSERT_TRUE(action->isEnabled()) << text.toStdString();
    QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(action).center());
    return;
  }
  FAIL() << "no item " << text.toStdString();
}

// Clicks `button` as the user does; it must be enabled, for a disabled
// button does nothing.
inline void PressButton(QAbstractButton& button) {
  EXPECT_TRUE(button.isEnabled()) << button.text().toStdString();
  QTest::mouseClick(&button, Qt::LeftButton);
}

// Chooses the item with this text from the menu of `button` (the Help,
// Options and Event Log buttons), which must be there and enabled.
inline void ChooseButtonMenuItem(QPushButton& button, const QString& text) {
  ASSERT_NE(button.menu(), nullptr) << button.text().toStdString();
  QMenu& menu = *button.menu();
  // Opened without waiting, as the button's own click would wait in it.
  menu.popup(button.mapToGlobal(QPoint(0, button.height())));
  ChooseMenuItem(menu, text);
}

}  // namespace qm::test
