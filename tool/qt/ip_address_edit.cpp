/*
 * Builds one dotted address control out of four line edits and keeps them acting as a single
 * field. User edits arrive through textEdited in on_field_edited, which caps the number and moves
 * the focus; key presses pass through eventFilter first, which handles dots and Backspace between
 * fields. setText fills the fields from code, and both paths end in one textChanged carrying the
 * joined text. The accessible interface at the end reads that same text, once its factory has been
 * installed.
 */
#include "ip_address_edit.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include <algorithm>

namespace velmora {
namespace {

constexpr int kFieldDigits = 3;
constexpr int kFieldMax = 255;

}  // namespace

IpAddressEdit::IpAddressEdit(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(2, 0, 2, 0);
  layout->setSpacing(0);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Base);
  // One validator serves all four fields. It bounds only the count and kind of characters, so 999
  // passes it and is capped later in on_field_edited.
  const auto* digits = new QRegularExpressionValidator(QRegularExpression("[0-9]{0,3}"), this);
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      auto* dot = new QLabel(".", this);
      dot->setAlignment(Qt::AlignCenter);
      layout->addWidget(dot);
    }
    auto* field = new QLineEdit(this);
    field->setFrame(false);
    field->setAlignment(Qt::AlignCenter);
    field->setMaxLength(kFieldDigits);
    field->setValidator(digits);
    field->installEventFilter(this);
    field->setAccessibleName(QString("field %1").arg(i + 1));
    // Tab moves between controls, not between the four fields.
    if (i > 0) field->setFocusPolicy(Qt::ClickFocus);
    // textEdited fires for user edits but not for QLineEdit::setText, so neither setText nor the
    // cap in on_field_edited sets off this handler again.
    connect(field, &QLineEdit::textEdited, this, [this, i] { on_field_edited(i); });
    layout->addWidget(field, 1);
    fields_[static_cast<std::size_t>(i)] = field;
  }
  setFocusProxy(fields_[0]);
  setFocusPolicy(Qt::StrongFocus);
}

QString IpAddressEdit::text() const {
  QStringList numbers;
  // Going through int drops leading zeros and turns a blank into 0: fields 10, blank, 007 and 1
  // read as 10.0.7.1.
  for (const QLineEdit* field : fields_) numbers << QString::number(field->text().toInt());
  return numbers.join('.');
}

bool IpAddressEdit::has_blank_field() const {
  return std::any_of(fields_.begin(), fields_.end(), [](const QLineEdit* field) { return field->text().isEmpty(); });
}

void IpAddressEdit::setText(const QString& text) {
  const QStringList parts = text.isEmpty() ? QStringList() : text.split('.');
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    bool ok = false;
    // ok stays false when the part is missing, so the 0 used here ends as a blank field, not a
    // typed zero. "300.x.5" gives 255, blank, 5, blank, and textChanged then carries 255.0.5.0.
    // Parts past the fourth are ignored.
    const int value = i < static_cast<std::size_t>(parts.size()) ? parts[static_cast<int>(i)].toInt(&ok) : 0;
    fields_[i]->setText(ok ? QString::number(std::clamp(value, 0, kFieldMax)) : QString());
  }
  emit textChanged(this->text());
}

void IpAddressEdit::on_field_edited(int index) {
  QLineEdit* field = fields_[static_cast<std::size_t>(index)];
  // Typing 999 leaves 255, which still has three digits, so the focus moves on below just as for a
  // number in range.
  if (field->text().toInt() > kFieldMax) field->setText(QString::number(kFieldMax));
  if (field->text().size() == kFieldDigits && index < 3) {
    fields_[static_cast<std::size_t>(index + 1)]->setFocus();
    fields_[static_cast<std::size_t>(index + 1)]->selectAll();
  }
  emit textChanged(text());
}

bool IpAddressEdit::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (watched != fields_[i]) continue;
    QLineEdit* field = fields_[i];
    // A dot moves on, once the field has a digit; it is never typed into a field.
    if (key->text() == "." || key->key() == Qt::Key_Period) {
      if (i < 3 && !field->text().isEmpty()) {
        fields_[i + 1]->setFocus();
        fields_[i + 1]->selectAll();
      }
      return true;
    }
    // Backspace in a blank field steps back to the end of the previous one. The event is consumed,
    // so that step deletes no digit; the next Backspace does.
    if (key->key() == Qt::Key_Backspace && field->text().isEmpty() && i > 0) {
      fields_[i - 1]->setFocus();
      fields_[i - 1]->end(false);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

namespace {

// Screen readers see the control as one editable text holding the whole address.
class IpAddressAccessible : public QAccessibleWidget {
 public:
  explicit IpAddressAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::EditableText) {}

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) return static_cast<IpAddressEdit*>(widget())->text();
    return QAccessibleWidget::text(kind);
  }
};

QAccessibleInterface* ip_address_factory(const QString& class_name, QObject* object) {
  // Qt passes the meta-object's class name, which includes the namespace. Returning nullptr for
  // other classes leaves them to other factories.
  if (class_name == QLatin1String("velmora::IpAddressEdit") && object != nullptr && object->isWidgetType())
    return new IpAddressAccessible(static_cast<QWidget*>(object));
  return nullptr;
}

}  // namespace

void install_ip_address_accessibility() { QAccessible::installFactory(ip_address_factory); }

}  // namespace velmora
