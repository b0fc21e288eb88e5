// An IPv4 address control: four fields of up to three digits between dots. A field never
// holds more than 255 (a larger number is brought back to 255 as it is typed); three digits
// or a dot move on to the next field. Its text is always four decimal numbers joined by dots,
// a blank field reading as 0.
#pragma once

#include <QWidget>

#include <array>

class QLineEdit;

namespace velmora {

class IpAddressEdit : public QWidget {
  Q_OBJECT

 public:
  explicit IpAddressEdit(QWidget* parent = nullptr);

  // "a.b.c.d", blanks read as 0.
  QString text() const;
  // Whether a field is blank (no digits in it).
  bool has_blank_field() const;
  // Dotted text fills the four fields (a missing or non-numeric part leaves its field blank);
  // empty text blanks them all.
  void setText(const QString& text);
  // The field that typing goes into when the control gets the focus.
  QLineEdit* field(int index) const { return fields_[static_cast<std::size_t>(index)]; }

 signals:
  void textChanged(const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void on_field_edited(int index);

  std::array<QLineEdit*, 4> fields_{};
};

// Registers the accessibility interface that reads the control's dotted text.
void install_ip_address_accessibility();

}  // namespace velmora
