#pragma once
// Right-click menus as a user meets them in the window tests: opened by a
// real context-menu event on a widget, and an item chosen with a mouse click.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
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

}  // namespace qm::test
