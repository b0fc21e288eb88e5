/*
 * Describes the dialog and its open context menu to assistive technology through Qt's
 * accessibility tree. Once the factory is installed, Qt asks it for interfaces: a dialog gets one
 * that adds the open menu as an extra last child, and a menu parented to the dialog gets one that
 * makes an interface per action on demand. Parent links lead back up the same path, from entry to
 * menu to dialog. A separate function reports a new list row to listening clients.
 */
#include "dialog_accessible.h"

#include "qt_dialog_host.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPointer>

namespace velmora {
namespace {

// An entry of the context menu. The toolkit's own menu entries come only with its own menu
// interface, which would name the application as the menu's parent.
class MenuEntryAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  MenuEntryAccessible(QMenu* menu, QAction* action) : menu_(menu), action_(action) {}

  // A client can hold this interface after the menu or action is destroyed. The QPointers then
  // turn null, so the methods that dereference them test this first.
  bool isValid() const override { return !menu_.isNull() && !action_.isNull(); }
  QObject* object() const override { return action_; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(menu_); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  QAccessible::Role role() const override {
    return isValid() && action_->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
  }
  void setText(QAccessible::Text, const QString&) override {}

  // The entry's text without its mnemonic marker, as every menu entry is named.
  QString text(QAccessible::Text which) const override {
    if (!isValid() || which != QAccessible::Name) return {};
    QString name = action_->text();
    return name.remove(QLatin1Char('&'));
  }

  QRect rect() const override {
    if (!isValid()) return {};
    // actionGeometry is relative to the menu, while clients expect screen coordinates. With the
    // menu at (300, 200), an entry at (0, 22) is reported at (300, 222), its size unchanged.
    const QRect local = menu_->actionGeometry(action_);
    return QRect(menu_->mapToGlobal(local.topLeft()), local.size());
  }

  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) return state;
    state.focusable = true;
    // The highlighted entry counts as the focused one, since an action is no widget and cannot
    // hold keyboard focus itself.
    state.focused = menu_->activeAction() == action_;
    state.disabled = !action_->isEnabled();
    state.invisible = !menu_->isVisible();
    return state;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }

  QStringList actionNames() const override { return {pressAction()}; }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

  // Pressing the entry works as choosing it with the keyboard: the menu closes, then the
  // entry's command runs.
  void doAction(const QString& name) override {
    if (name != pressAction() || !isValid() || !action_->isEnabled()) return;
    // The Return key acts on the menu's active action, so this entry has to be made active before
    // the key is sent.
    menu_->setActiveAction(action_);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // sendEvent delivers the key before it returns, which is why the event can live on the stack.
    QApplication::sendEvent(menu_, &enter);
  }

 private:
  QPointer<QMenu> menu_;
  QPointer<QAction> action_;
};

// The dialog's context menu: a pop-up menu named by its accessible name, whose parent is
// the dialog that opened it.
class ContextMenuAccessible : public QAccessibleWidget {
 public:
  explicit ContextMenuAccessible(QMenu* menu) : QAccessibleWidget(menu, QAccessible::PopupMenu) {}

  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(menu()->parentWidget()); }
  int childCount() const override { return static_cast<int>(menu()->actions().size()); }

  QAccessibleInterface* child(int index) const override {
    const QList<QAction*> actions = menu()->actions();
    if (index < 0 || index >= actions.size()) return nullptr;
    QAction* action = actions.at(index);
    // Reusing the registered interface gives a client the same object each time it asks for this
    // entry.
    if (QAccessibleInterface* known = QAccessible::queryAccessibleInterface(action)) return known;
    auto* entry = new MenuEntryAccessible(menu(), action);
    // Registration hands ownership to Qt's accessibility cache, which deletes the interface when
    // the action is destroyed.
    QAccessible::registerAccessibleInterface(entry);
    return entry;
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    // An interface whose object is not an action casts to null, which is not in the list, so the
    // result is -1.
    return child == nullptr ? -1 : static_cast<int>(menu()->actions().indexOf(qobject_cast<QAction*>(child->object())));
  }

 private:
  QMenu* menu() const { return static_cast<QMenu*>(widget()); }
};

// The dialog: its controls, and while it is open its context menu, which the toolkit would
// leave out of the tree as a pop-up window.
class DialogAccessible : public QAccessibleWidget {
 public:
  explicit DialogAccessible(QtDialogHost* dialog) : QAccessibleWidget(dialog, QAccessible::Dialog) {}

  int childCount() const override { return QAccessibleWidget::childCount() + (menu() != nullptr ? 1 : 0); }

  QAccessibleInterface* child(int index) const override {
    // The menu takes the index just past the ordinary children: with 20 of them it is child 20 and
    // the count is 21. childCount, child and indexOfChild must agree on this.
    if (index == QAccessibleWidget::childCount() && menu() != nullptr) return QAccessible::queryAccessibleInterface(menu());
    return QAccessibleWidget::child(index);
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    if (child != nullptr && menu() != nullptr && child->object() == menu()) return QAccessibleWidget::childCount();
    return QAccessibleWidget::indexOfChild(child);
  }

 private:
  QMenu* menu() const { return static_cast<QtDialogHost*>(widget())->open_menu(); }
};

// Qt calls the factory with the object's class name and then its base classes' names until an
// interface comes back. Returning null leaves the object to other factories and Qt's own, as for a
// menu whose parent is not the dialog.
QAccessibleInterface* make_accessible(const QString& class_name, QObject* object) {
  if (class_name == QLatin1String(QtDialogHost::staticMetaObject.className()))
    if (auto* dialog = qobject_cast<QtDialogHost*>(object)) return new DialogAccessible(dialog);
  if (class_name == QLatin1String("QMenu"))
    if (auto* menu = qobject_cast<QMenu*>(object); menu != nullptr && qobject_cast<QtDialogHost*>(menu->parentWidget()))
      return new ContextMenuAccessible(menu);
  return nullptr;
}

}  // namespace

void install_dialog_accessibility() {
  // The static's initializer runs once, so later calls install nothing more.
  static const bool installed = [] {
    QAccessible::installFactory(make_accessible);
    return true;
  }();
  (void)installed;
}

// The row must already be in the list, because its cell is looked up there. If no interface is
// found for the list, its table or the cell, nothing is announced.
void announce_added_item(QListWidget* list, int row) {
  QAccessibleInterface* view = QAccessible::queryAccessibleInterface(list);
  QAccessibleTableInterface* table = view != nullptr ? view->tableInterface() : nullptr;
  QAccessibleInterface* item = table != nullptr ? table->cellAt(row, 0) : nullptr;
  if (item == nullptr) return;
  QAccessibleEvent added(item, QAccessible::ObjectCreated);
  QAccessible::updateAccessibility(&added);
}

}  // namespace velmora
