// The main dialog's widgets and what CVelmoraDlg does through them: each control of the
// table made by the factory of its kind, the DialogHost operations on those widgets, and the
// dialog's keys, close button and context menu passed on to the logic.
#include "qt_dialog_host.h"

#include "about_box.h"
#include "dialog_accessible.h"
#include "control_table.h"
#include "ip_address_edit.h"

#include <QAccessible>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTimer>

#include <algorithm>
#include <iterator>

// Resources compiled into a static library are registered by hand.
static void register_resources() { Q_INIT_RESOURCE(velmora); }

namespace velmora {
namespace {

// A sorted combo box keeps its entries in the order of their text, COM10 before COM2.
int sorted_position(const QComboBox* combo, const QString& entry) {
  int at = 0;
  while (at < combo->count() && QString::compare(combo->itemText(at), entry, Qt::CaseInsensitive) <= 0) ++at;
  return at;
}

// ---- One factory per kind of control: the widget with the table's settings and caption.

// A click on a button, check box or radio button is the logic's OnCommand of its id.
template <typename Button>
QWidget* clicking(QtDialogHost& host, Button* button, int control_id) {
  QObject::connect(button, &Button::clicked, &host, [&host, control_id] { host.logic().OnCommand(control_id); });
  return button;
}

QWidget* make_label(QtDialogHost& host, const ControlSpec& spec) { return new QLabel(from_table(spec.caption), &host); }

QWidget* make_edit(QtDialogHost& host, const ControlSpec& spec) {
  auto* edit = new QLineEdit(&host);
  if (spec.typing_limit > 0) edit->setMaxLength(spec.typing_limit);
  if (spec.digits_only) edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
  edit->setFrame(spec.border);
  return edit;
}

QWidget* make_ip_address(QtDialogHost& host, const ControlSpec&) { return new IpAddressEdit(&host); }

QWidget* make_combo_box(QtDialogHost& host, const ControlSpec& spec) {
  auto* combo = new QComboBox(&host);
  combo->setEditable(spec.editable);
  if (spec.id == id::kCombo1033)
    for (const std::string_view item : combo1033_items()) combo->addItem(from_table(item));
  combo->setCurrentIndex(-1);
  return combo;
}

QWidget* make_push_button(QtDialogHost& host, const ControlSpec& spec) {
  auto* button = new QPushButton(from_table(spec.caption), &host);
  button->setAutoDefault(false);
  return clicking(host, button, spec.id);
}

QWidget* make_check_box(QtDialogHost& host, const ControlSpec& spec) {
  return clicking(host, new QCheckBox(from_table(spec.caption), &host), spec.id);
}

QWidget* make_radio_button(QtDialogHost& host, const ControlSpec& spec) {
  // All radio buttons share the dialog as parent, so they exclude each other: one group.
  auto* radio = new QRadioButton(from_table(spec.caption), &host);
  radio->setChecked(spec.checked);
  return clicking(host, radio, spec.id);
}

QWidget* make_list_box(QtDialogHost& host, const ControlSpec&) {
  auto* list = new QListWidget(&host);
  list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  list->setUniformItemSizes(true);
  return list;
}

struct WidgetFactory {
  ControlKind kind;
  QWidget* (*make)(QtDialogHost& host, const ControlSpec& spec);
};

constexpr WidgetFactory kWidgetFactories[] = {
    {ControlKind::Label, make_label},
    {ControlKind::Edit, make_edit},
    {ControlKind::IpAddress, make_ip_address},
    {ControlKind::ComboBox, make_combo_box},
    {ControlKind::PushButton, make_push_button},
    {ControlKind::CheckBox, make_check_box},
    {ControlKind::RadioButton, make_radio_button},
    {ControlKind::ListBox, make_list_box},
};

QWidget* make_widget(QtDialogHost& host, const ControlSpec& spec) {
  const auto* factory = std::find_if(std::begin(kWidgetFactories), std::end(kWidgetFactories),
                                     [&spec](const WidgetFactory& f) { return f.kind == spec.kind; });
  return factory->make(host, spec);
}

}  // namespace

QString from_table(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QIcon velmora_icon() {
  register_resources();
  return QIcon(":/velmora/velmora.svg");
}

QtDialogHost::QtDialogHost(std::shared_ptr<const PortLister> ports, QWidget* parent)
    // The factory is in place before the dialog's first accessibility event, which caches the
    // interface the dialog keeps.
    : QDialog((install_dialog_accessibility(), parent)),
      logic_(std::make_unique<CVelmoraDlg>(*this, std::move(ports))),
      icon_(velmora_icon()) {
  setWindowTitle(from_table(kMainDialog.caption));
  setWindowIcon(icon_);
  setFont(dialog_font());
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  build_controls();
  for (const auto& [named, label] : labels_) label->setBuddy(control(named));
  logic_->OnInitDialog();
  // After the dialog's start, which hides some controls of the table.
  fit_captions();
}

QtDialogHost::~QtDialogHost() = default;

void QtDialogHost::build_controls() {
  for (const ControlSpec& spec : main_dialog_controls()) {
    QWidget* widget = make_widget(*this, spec);
    placed_.push_back({&spec, widget});
    if (spec.kind == ControlKind::Label) {
      if (spec.names != 0) labels_[spec.names] = static_cast<QLabel*>(widget);
    } else {
      if (!spec.tab_stop) widget->setFocusPolicy(Qt::ClickFocus);
      // A control is announced by the label that names it. A control with a caption of its
      // own gets no fixed name: the toolkit then announces the caption as it stands, also after
      // the logic changes it ("Connect" / "Disconnect", "Read" / "Reading...").
      if (const std::string_view label = label_of(spec.id); !label.empty())
        widget->setAccessibleName(from_table(label));
      controls_[spec.id] = widget;
    }
    widget->setVisible(spec.visible);
    widget->setEnabled(spec.enabled);
  }
}

QWidget* QtDialogHost::control(int id) const {
  const auto found = controls_.find(id);
  return found == controls_.end() ? nullptr : found->second;
}

std::string QtDialogHost::text(int id) const {
  QWidget* widget = control(id);
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text().toStdString();
  if (auto* address = qobject_cast<IpAddressEdit*>(widget))
    return address->has_blank_field() ? std::string() : address->text().toStdString();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text().toStdString();
  if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->currentText().toStdString();
  return {};
}

void QtDialogHost::set_text(int id, const std::string& text) {
  QWidget* widget = control(id);
  const QString value = QString::fromStdString(text);
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) edit->setText(value);
  else if (auto* address = qobject_cast<IpAddressEdit*>(widget)) address->setText(value);
  else if (auto* button = qobject_cast<QAbstractButton*>(widget)) button->setText(value);
}

void QtDialogHost::set_enabled(int id, bool enabled) {
  if (QWidget* widget = control(id)) widget->setEnabled(enabled);
}

void QtDialogHost::set_visible(int id, bool visible) {
  if (QWidget* widget = control(id)) widget->setVisible(visible);
}

bool QtDialogHost::checked(int id) const {
  auto* button = qobject_cast<QAbstractButton*>(control(id));
  return button != nullptr && button->isChecked();
}

void QtDialogHost::set_checked(int id, bool checked) {
  if (auto* button = qobject_cast<QAbstractButton*>(control(id))) button->setChecked(checked);
}

void QtDialogHost::set_typing_limit(int id, int characters) {
  if (auto* edit = qobject_cast<QLineEdit*>(control(id))) edit->setMaxLength(characters);
}

void QtDialogHost::focus_and_select_all(int id) {
  if (auto* edit = qobject_cast<QLineEdit*>(control(id))) {
    edit->setFocus();
    edit->selectAll();
  }
}

void QtDialogHost::combo_clear(int id) {
  if (auto* combo = qobject_cast<QComboBox*>(control(id))) {
    combo->clear();
    combo->setEditText({});
  }
}

void QtDialogHost::combo_add(int id, const std::string& entry, const std::string& detail) {
  auto* combo = qobject_cast<QComboBox*>(control(id));
  if (combo == nullptr) return;
  const ControlSpec* spec = find_control(id);
  const QString text = QString::fromStdString(entry);
  const int at = spec != nullptr && spec->sorted ? sorted_position(combo, text) : combo->count();
  combo->insertItem(at, text);
  if (!detail.empty()) combo->setItemData(at, QString::fromStdString(detail), Qt::ToolTipRole);
}

int QtDialogHost::combo_selection(int id) const {
  auto* combo = qobject_cast<QComboBox*>(control(id));
  return combo == nullptr ? -1 : combo->currentIndex();
}

void QtDialogHost::combo_select(int id, int index) {
  if (auto* combo = qobject_cast<QComboBox*>(control(id))) {
    combo->setCurrentIndex(index);
    if (index < 0 && combo->isEditable()) combo->setEditText({});
  }
}

std::string QtDialogHost::combo_entry(int id, int index) const {
  auto* combo = qobject_cast<QComboBox*>(control(id));
  return combo == nullptr ? std::string() : combo->itemText(index).toStdString();
}

void QtDialogHost::list_add(int id, const std::string& entry) {
  auto* list = qobject_cast<QListWidget*>(control(id));
  if (list == nullptr) return;
  list->addItem(QString::fromStdString(entry));
  // The blank entry after each message carries no news.
  if (entry.empty()) return;
  // A screen reader user learns of the new line without moving into the list, and finds it
  // as the current item on moving there. The current item is not selected: nothing changes
  // on screen.
  const int row = list->count() - 1;
  list->selectionModel()->setCurrentIndex(list->model()->index(row, 0), QItemSelectionModel::NoUpdate);
  announce_added_item(list, row);
}

int QtDialogHost::list_count(int id) const {
  auto* list = qobject_cast<QListWidget*>(control(id));
  return list == nullptr ? 0 : list->count();
}

void QtDialogHost::list_set_top(int id, int index) {
  auto* list = qobject_cast<QListWidget*>(control(id));
  if (list == nullptr || index < 0 || index >= list->count()) return;
  list->scrollToItem(list->item(index), QAbstractItemView::PositionAtTop);
}

void QtDialogHost::list_clear(int id) {
  if (auto* list = qobject_cast<QListWidget*>(control(id))) list->clear();
}

void QtDialogHost::start_timer(int timer_id, int period_ms) {
  QTimer*& timer = timers_[timer_id];
  if (timer == nullptr) {
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this, timer_id] { logic_->OnTimer(timer_id); });
  }
  timer->start(period_ms);
}

void QtDialogHost::stop_timer(int timer_id) {
  if (const auto found = timers_.find(timer_id); found != timers_.end()) found->second->stop();
}

void QtDialogHost::warn(const std::string& message) {
  QMessageBox::warning(this, windowTitle(), QString::fromStdString(message));
}

void QtDialogHost::run_about_box() {
  AboutBox about(this);
  about.exec();
}

void QtDialogHost::end_dialog(DialogEnd how) {
  ending_ = true;
  done(how == DialogEnd::Accepted ? QDialog::Accepted : QDialog::Rejected);
}

void QtDialogHost::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // On a push button Enter clicks it; anywhere else it is the dialog's OK.
      if (auto* button = qobject_cast<QPushButton*>(focusWidget())) button->click();
      else logic_->OnOK();
      return;
    case Qt::Key_Escape:
      logic_->OnCancel();
      return;
    case Qt::Key_F1:
      logic_->OnSysCommand(kAboutCommand);
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

void QtDialogHost::closeEvent(QCloseEvent* event) {
  if (!ending_) {
    event->ignore();
    logic_->OnClose();
    return;
  }
  QDialog::closeEvent(event);
}

void QtDialogHost::contextMenuEvent(QContextMenuEvent* event) {
  // X11 and Wayland give a program no window menu to extend: the About entry lives here.
  QMenu menu(this);
  menu.setAccessibleName(windowTitle());
  menu.addAction(from_table(kAboutMenuEntry), this, [this] { logic_->OnSysCommand(kAboutCommand); });
  // A pop-up is no child of the application in the accessibility tree: the dialog lists the
  // open menu among its own children and says when it appears.
  connect(&menu, &QMenu::aboutToShow, this, [this, &menu] {
    open_menu_ = &menu;
    QAccessibleEvent created(&menu, QAccessible::ObjectCreated);
    QAccessible::updateAccessibility(&created);
  });
  menu.exec(event->globalPos());
  open_menu_ = nullptr;
}

}  // namespace velmora
