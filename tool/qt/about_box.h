// The About box: the icon, the program's name and version, its date, and "确定" to close it.
#pragma once

#include <QDialog>

namespace velmora {

class AboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit AboutBox(QWidget* parent = nullptr);
};

}  // namespace velmora
