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
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>

#include <algorithm>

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

}  // namespace

QString fromTable(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QRect dialogUnitsToPixels(const QFont& font, int x, int y, int width, int height) {
  // The average is taken over the Latin letters.
  const QFontMetrics metrics(font);
  const int base_x = (metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2;
  const int base_y = metrics.height();
  return QRect(x * base_x / 4, y * base_y / 8, width * base_x / 4, height * base_y / 8);
}

QRect captionRoom(const QWidget* widget) {
  QStyleOptionButton option;
  option.initFrom(widget);
  if (const auto* push = qobject_cast<const QPushButton*>(widget)) {
    option.text = push->text();
    return widget->style()->subElementRect(QStyle::SE_PushButtonContents, &option, widget);
  }
  if (const auto* radio = qobject_cast<const QRadioButton*>(widget)) {
    option.text = radio->text();
    return widget->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, widget);
  }
  if (const auto* box = qobject_cast<const QCheckBox*>(widget)) {
    option.text = box->text();
    return widget->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, widget);
  }
  return widget->contentsRect();
}

QString captionOf(const QWidget* widget) {
  if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
  return {};
}

int captionShortfall(const QWidget* widget) {
  const QString caption = captionOf(widget);
  if (caption.isEmpty()) return 0;
  const QFontMetrics metrics = widget->fontMetrics();
  const QRect room = captionRoom(widget);
  if (metrics.height() > room.height()) return std::max(1, metrics.horizontalAdvance(caption) - room.width());
  return std::max(0, metrics.horizontalAdvance(caption) - room.width());
}

bool hasHalfWidthLatin(const QFont& font) {
  const QFontMetrics metrics(font);
  for (const QChar c : QStringLiteral("0123456789ABCDEFx()"))
    if (metrics.horizontalAdvance(c) * 2 > QFontInfo(font).pixelSize()) return false;
  return true;
}

QIcon velmoraIcon() {
  register_resources();
  return QIcon(":/velmora/velmora.svg");
}

QFont dialogFont() {
  QFont font;
  font.setFamilies({fromTable(kMainDialog.font_family), "SimSun", "WenQuanYi Zen Hei", "Noto Sans CJK SC", "Noto Serif CJK SC"});
  font.setPointSize(kMainDialog.font_points);
  return font;
}

QtDialogHost::QtDialogHost(std::shared_ptr<const PortLister> ports, QWidget* parent)
    // The factory is in place before the dialog's first accessibility event, which caches the
    // interface the dialog keeps.
    : QDialog((installDialogAccessibility(), parent)),
      logic_(std::make_unique<CVelmoraDlg>(*this, std::move(ports))),
      icon_(velmoraIcon()) {
  setWindowTitle(fromTable(kMainDialog.caption));
  setWindowIcon(icon_);
  setFont(dialogFont());
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  buildControls();
  for (const auto& [named, label] : labels_) label->setBuddy(control(named));
  logic_->OnInitDialog();
  // After the dialog's start, which hides some controls of the table.
  fitCaptions();
}

QtDialogHost::~QtDialogHost() = default;

QRect QtDialogHost::toPixels(int x, int y, int width, int height) const {
  return dialogUnitsToPixels(font(), x, y, width, height);
}

void QtDialogHost::buildControls() {
  for (const ControlSpec& spec : main_dialog_controls()) {
    const QString caption = fromTable(spec.caption);
    QWidget* widget = nullptr;
    switch (spec.kind) {
      case ControlKind::Label: {
        auto* label = new QLabel(caption, this);
        widget = label;
        if (spec.names != 0) labels_[spec.names] = label;
        break;
      }
      case ControlKind::Edit: {
        auto* edit = new QLineEdit(this);
        if (spec.typing_limit > 0) edit->setMaxLength(spec.typing_limit);
        if (spec.digits_only) edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
        edit->setFrame(spec.border);
        widget = edit;
        break;
      }
      case ControlKind::IpAddress:
        widget = new IpAddressEdit(this);
        break;
      case ControlKind::ComboBox: {
        auto* combo = new QComboBox(this);
        combo->setEditable(spec.editable);
        if (spec.id == id::kCombo1033)
          for (const std::string_view item : combo1033_items()) combo->addItem(fromTable(item));
        combo->setCurrentIndex(-1);
        widget = combo;
        break;
      }
      case ControlKind::PushButton: {
        auto* button = new QPushButton(caption, this);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, id = spec.id] { logic_->OnCommand(id); });
        widget = button;
        break;
      }
      case ControlKind::CheckBox: {
        auto* box = new QCheckBox(caption, this);
        connect(box, &QCheckBox::clicked, this, [this, id = spec.id] { logic_->OnCommand(id); });
        widget = box;
        break;
      }
      case ControlKind::RadioButton: {
        // All radio buttons share the dialog as parent, so they exclude each other: one group.
        auto* radio = new QRadioButton(caption, this);
        radio->setChecked(spec.checked);
        connect(radio, &QRadioButton::clicked, this, [this, id = spec.id] { logic_->OnCommand(id); });
        widget = radio;
        break;
      }
      case ControlKind::ListBox: {
        auto* list = new QListWidget(this);
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        list->setUniformItemSizes(true);
        widget = list;
        break;
      }
    }
    placed_.push_back({&spec, widget});
    if (spec.kind != ControlKind::Label) {
      if (!spec.tab_stop) widget->setFocusPolicy(Qt::ClickFocus);
      // A control is announced by the label that names it. A control with a caption of its
      // own gets no fixed name: the toolkit then announces the caption as it stands, also after
      // the logic changes it ("Connect" / "Disconnect", "Read" / "Reading...").
      if (const std::string_view label = label_of(spec.id); !label.empty()) widget->setAccessibleName(fromTable(label));
      controls_[spec.id] = widget;
    }
    widget->setVisible(spec.visible);
    widget->setEnabled(spec.enabled);
  }
}

QRect QtDialogHost::tablePlace(const ControlSpec& spec) const {
  return toPixels(spec.rect.x, spec.rect.y, spec.rect.width, spec.rect.height);
}

void QtDialogHost::placeControls() {
  setFixedSize(toPixels(0, 0, kMainDialog.width, kMainDialog.height).size());
  for (const PlacedControl& placed : placed_) {
    QRect place = tablePlace(*placed.spec);
    if (const auto* label = qobject_cast<QLabel*>(placed.widget)) {
      // The table gives most labels no size: a label is as large as its text, or as its
      // place in the table where that is larger.
      place.setSize(place.size().expandedTo(label->sizeHint()));
    } else if (placed.spec->kind == ControlKind::ComboBox) {
      // A combo box's height in the table includes its drop-down list.
      place.setHeight(placed.widget->sizeHint().height());
    }
    placed.widget->setGeometry(place);
  }
}

bool QtDialogHost::runsIntoAnother(const PlacedControl& placed) const {
  const QRect at = placed.widget->geometry();
  if (!rect().contains(at)) return true;
  for (const PlacedControl& other : placed_) {
    if (&other == &placed || !other.widget->isVisibleTo(this)) continue;
    // The table itself lays the group lines over the buttons below them.
    if (at.intersects(other.widget->geometry()) && !tablePlace(*placed.spec).intersects(tablePlace(*other.spec)))
      return true;
  }
  return false;
}

bool QtDialogHost::captionsFit() const {
  for (const PlacedControl& placed : placed_)
    if (placed.widget->isVisibleTo(this) && (captionShortfall(placed.widget) > 0 || runsIntoAnother(placed))) return false;
  return true;
}

void QtDialogHost::fitCaptions() {
  placeControls();
  if (captionsFit()) {
    fit_rule_ = FitRule::FaceInUse;
    return;
  }
  // The captions were sized for a Song face, whose Latin letters and digits are half as wide
  // as its Chinese characters; a face with wider ones can leave a caption no room.
  const QFont in_use = font();
  for (const char* face : {"AR PL UMing CN", "AR PL UMing TW", "AR PL SungtiL GB", "NSimSun"}) {
    QFont candidate(QString::fromLatin1(face), kMainDialog.font_points);
    if (!QFontDatabase::hasFamily(candidate.family()) || !hasHalfWidthLatin(candidate)) continue;
    setFont(candidate);
    placeControls();
    if (captionsFit()) {
      fit_rule_ = FitRule::HalfWidthFace;
      return;
    }
  }
  // No text is drawn smaller than the table's 9 points, so the last resort is room: a control
  // grows by what its caption lacks, and a control it then runs into gives up those columns.
  setFont(in_use);
  placeControls();
  for (const PlacedControl& placed : placed_)
    if (const int lacking = captionShortfall(placed.widget); lacking > 0)
      placed.widget->resize(placed.widget->width() + lacking, placed.widget->height());
  for (const PlacedControl& grown : placed_) {
    for (const PlacedControl& other : placed_) {
      QRect at = other.widget->geometry();
      const QRect grown_at = grown.widget->geometry();
      if (&other == &grown || !grown.widget->isVisibleTo(this) || !other.widget->isVisibleTo(this)) continue;
      if (!at.intersects(grown_at) || at.left() <= grown_at.left()) continue;
      if (tablePlace(*grown.spec).intersects(tablePlace(*other.spec))) continue;
      at.setLeft(grown_at.right() + 1);
      other.widget->setGeometry(at);
    }
  }
  fit_rule_ = FitRule::Widened;
}

QWidget* QtDialogHost::control(int id) const {
  const auto found = controls_.find(id);
  return found == controls_.end() ? nullptr : found->second;
}

std::string QtDialogHost::text(int id) const {
  QWidget* widget = control(id);
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text().toStdString();
  if (auto* address = qobject_cast<IpAddressEdit*>(widget)) return address->text().toStdString();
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
  announceAddedItem(list, row);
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
  menu.addAction(fromTable(kAboutMenuEntry), this, [this] { logic_->OnSysCommand(kAboutCommand); });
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
