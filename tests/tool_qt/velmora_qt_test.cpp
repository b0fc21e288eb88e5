// The dialog on screen (offscreen platform): its start state, keyboard behaviour, the address
// control, and whole sessions against the simulated reader by clicking the real buttons.
#include "../support/port_listers.h"
#include "control_table.h"
#include "ip_address_edit.h"
#include "qt_dialog_host.h"

#include <quennet/sim/simulator.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>
#include <vector>

// The toolkit sends accessibility events only to a live accessibility bus: with-atspi gives
// one, and there these tests must run; elsewhere (the offscreen run) they are skipped.
#define REQUIRE_ACCESSIBILITY_BUS()                                                                   \
  do {                                                                                                \
    if (!qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"))                               \
      QSKIP("needs an accessibility bus (with-atspi)");                                               \
    QTRY_VERIFY(QAccessible::isActive());                                                             \
  } while (false)

namespace velmora {
namespace {

// No ports of the machine: only what a test links into its temporary folder.
std::shared_ptr<const PortLister> ports_in(const QString& folder) {
  return testing_support::ports_folder_lister(folder.toStdString());
}

// Runs `check` on the next modal dialog that opens, then lets the caller go on.
void on_next_modal(std::function<void(QWidget*)> check) {
  QTimer::singleShot(0, [check = std::move(check)] {
    QWidget* modal = QApplication::activeModalWidget();
    QVERIFY(modal != nullptr);
    check(modal);
  });
}

// Types as the user does: each key goes to whichever widget has the focus by then.
void type_keys(QWidget* window, const QString& keys) {
  for (const QChar key : keys) {
    QWidget* target = window->focusWidget();
    QVERIFY(target != nullptr);
    QTest::keyClicks(target, QString(key));
  }
}

// What assistive technology was told, recorded by the accessibility update hook.
struct Announcement {
  QAccessible::Event type;
  QObject* object;
  QAccessible::Role role;
  QString name;     // the accessible name when the event came
  QString caption;  // a button's caption at that moment
  QAccessibleInterface* parent;
};
std::vector<Announcement> g_announced;

void record_announcement(QAccessibleEvent* event) {
  QAccessibleInterface* iface = event->accessibleInterface();
  if (iface == nullptr) return;
  auto* button = qobject_cast<QAbstractButton*>(event->object());
  g_announced.push_back({event->type(), event->object(), iface->role(), iface->text(QAccessible::Name),
                         button != nullptr ? button->text() : QString(), iface->parent()});
}

// The accessible children of `parent` with `role`, searched depth first.
QAccessibleInterface* find_accessible(QAccessibleInterface* parent, QAccessible::Role role) {
  for (int i = 0; parent != nullptr && i < parent->childCount(); ++i) {
    QAccessibleInterface* child = parent->child(i);
    if (child == nullptr) continue;
    if (child->role() == role) return child;
    if (QAccessibleInterface* found = find_accessible(child, role)) return found;
  }
  return nullptr;
}

// Each visible control of `window` with a caption draws it whole, inside the window; no two
// visible controls overlap unless `may_overlap` allows the pair.
void check_captions_fit(QWidget* window, const QList<QWidget*>& controls,
                        const std::function<bool(QWidget*, QWidget*)>& may_overlap) {
  for (QWidget* control : controls) {
    if (!control->isVisible()) continue;
    const QString caption = caption_of(control);
    const QString what = QString("\"%1\" (%2)").arg(caption, control->metaObject()->className());
    const QRect room = caption_room(control);
    const QFontMetrics metrics = control->fontMetrics();
    QVERIFY2(metrics.horizontalAdvance(caption) <= room.width(),
             qPrintable(what + QString(": %1 px in %2").arg(metrics.horizontalAdvance(caption)).arg(room.width())));
    if (!caption.isEmpty()) QVERIFY2(metrics.height() <= room.height(), qPrintable(what + " is cut below"));
    QVERIFY2(window->rect().contains(control->geometry()), qPrintable(what + " runs past the window"));
    for (QWidget* other : controls)
      if (other != control && other->isVisible() && control->geometry().intersects(other->geometry()))
        QVERIFY2(may_overlap(control, other), qPrintable(what + " overlaps \"" + caption_of(other) + "\""));
  }
}

QStringList log_of(QtDialogHost& dialog) {
  auto* log = qobject_cast<QListWidget*>(dialog.control(id::kLog));
  QStringList entries;
  for (int i = 0; i < log->count(); ++i) entries << log->item(i)->text();
  return entries;
}

}  // namespace

class VelmoraQtTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { install_ip_address_accessibility(); }

  // The dialog lists and the library opens the ports linked into a temporary ports folder.
  void init() {
    config_ = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(config_->path()).mkpath("quennet/ports"));
    qputenv("XDG_CONFIG_HOME", config_->path().toUtf8());
    sim_ = std::make_unique<quennet::sim::Simulator>();
    dialog_ = std::make_unique<QtDialogHost>(ports_in(portsFolder()));
    dialog_->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog_.get()));
  }

  void cleanup() {
    QAccessible::installUpdateHandler(nullptr);
    g_announced.clear();
    dialog_.reset();
    sim_.reset();
  }

  void startState() {
    QCOMPARE(dialog_->windowTitle(), QString("Velmora V1.1"));
    for (const ControlSpec& spec : main_dialog_controls()) {
      if (spec.id == id::kStatic) continue;
      QWidget* widget = dialog_->control(spec.id);
      QVERIFY2(widget != nullptr, qPrintable(QString::number(spec.id)));
      const bool hidden_at_start = !spec.visible || spec.id == id::kSerialCheck || spec.id == id::kLanCheck;
      QCOMPARE(widget->isVisible(), !hidden_at_start);
    }
    QCOMPARE(dialog_->text(id::kReaderAddress), std::string("192.168.1.200"));
    QCOMPARE(dialog_->text(id::kTcpPort), std::string("100"));
    QVERIFY(dialog_->checked(id::kComRadio));
    QVERIFY(!dialog_->checked(id::kLanRadio));
    for (const int button : {id::kSet, id::kRead, id::kReset}) QVERIFY(!dialog_->control(button)->isEnabled());
    QVERIFY(dialog_->control(id::kConnect)->isEnabled());
    QCOMPARE(dialog_->list_count(id::kLog), 0);
    QCOMPARE(dialog_->combo_selection(id::kPortCombo), -1);
    QCOMPARE(dialog_->text(id::kConnect), std::string("Connect"));
  }

  // A control named by a label is announced by it; a button by its caption as it stands, in
  // every state of the link and during a Read and a Set.
  void accessibleNamesFollowTheCaptions() {
    REQUIRE_ACCESSIBILITY_BUS();
    const auto name_of = [this](int control) {
      return QAccessible::queryAccessibleInterface(dialog_->control(control))->text(QAccessible::Name);
    };
    QCOMPARE(name_of(id::kMac), QString("MAC"));
    QCOMPARE(name_of(id::kReaderAddress), QString("IP"));
    QCOMPARE(name_of(id::kLanRadio), QString("LAN"));
    QCOMPARE(name_of(id::kConnect), QString("Connect"));

    QAccessible::installUpdateHandler(record_announcement);
    const std::uint16_t port = sim_->start_tcp();
    dialog_->set_text(id::kReaderAddress, "127.0.0.1");
    dialog_->set_text(id::kTcpPort, std::to_string(port));
    click(id::kLanRadio);
    click(id::kConnect);
    click(id::kRead);
    click(id::kSet);
    click(id::kReset);
    QTRY_COMPARE_WITH_TIMEOUT(dialog_->text(id::kConnect), std::string("Connect"), 3000);
    click(id::kConnect);
    click(id::kConnect);

    const std::map<int, QStringList> expected = {
        {id::kConnect, {"Disconnect", "Connect", "Disconnect", "Connect"}},
        {id::kRead, {"Reading...", "Read"}},
        {id::kSet, {"Writing....", "Write"}},
    };
    for (const auto& [control, names] : expected) {
      QStringList announced;
      for (const Announcement& a : g_announced) {
        if (a.object != dialog_->control(control) || a.type != QAccessible::NameChanged) continue;
        QCOMPARE(a.name, a.caption);
        announced << a.name;
      }
      QCOMPARE(announced, names);
      QCOMPARE(name_of(control), QString::fromStdString(dialog_->text(control)));
    }
  }

  // Each new log line is announced as the list's new item and becomes the current item,
  // without being selected; blank entries are not announced.
  void newLogLinesAreAnnounced() {
    REQUIRE_ACCESSIBILITY_BUS();
    QAccessible::installUpdateHandler(record_announcement);
    auto* log = qobject_cast<QListWidget*>(dialog_->control(id::kLog));
    QAccessibleInterface* log_accessible = QAccessible::queryAccessibleInterface(log);
    const auto added_lines = [log_accessible] {
      QStringList lines;
      for (const Announcement& a : g_announced)
        if (a.type == QAccessible::ObjectCreated && a.parent == log_accessible) {
          if (a.role != QAccessible::ListItem) return QStringList{"not a list item"};
          lines << a.name;
        }
      g_announced.clear();
      return lines;
    };
    // "COM" with no port: the connect fails and says so.
    click(id::kConnect);
    QCOMPARE(added_lines(), QStringList{"Connect failed."});
    QCOMPARE(log->currentRow(), 0);
    dialog_->logic().AddLogLine("Mac Read Failed.");
    QCOMPARE(added_lines(), QStringList{"Mac Read Failed."});
    QCOMPARE(log->currentRow(), 2);
    QVERIFY(log->selectedItems().isEmpty());
    // After "Clear" the items are new ones, announced with their own text.
    click(id::kClear);
    dialog_->logic().AddLogLine("Version Failed");
    QCOMPARE(added_lines(), QStringList{"Version Failed"});
    QCOMPARE(log->currentRow(), 0);
  }

  // While the context menu is open it is in the tree under the dialog, named, with its
  // entry, and the entry's press action opens the About box.
  void contextMenuIsInTheAccessibilityTree() {
    REQUIRE_ACCESSIBILITY_BUS();
    QString menu_name;
    QString entry_name;
    bool about_seen = false;
    QTimer::singleShot(0, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      QVERIFY(menu != nullptr);
      QAccessibleInterface* app = QAccessible::queryAccessibleInterface(qApp);
      QAccessibleInterface* dialog = nullptr;
      for (int i = 0; i < app->childCount() && dialog == nullptr; ++i)
        if (app->child(i)->object() == dialog_.get()) dialog = app->child(i);
      QVERIFY(dialog != nullptr);
      QAccessibleInterface* popup = find_accessible(dialog, QAccessible::PopupMenu);
      QVERIFY(popup != nullptr);
      QCOMPARE(popup->object(), menu);
      QCOMPARE(popup->parent()->object(), dialog_.get());
      QCOMPARE(dialog->indexOfChild(popup), dialog->childCount() - 1);
      menu_name = popup->text(QAccessible::Name);
      QCOMPARE(popup->childCount(), 1);
      QAccessibleInterface* entry = popup->child(0);
      QCOMPARE(entry->role(), QAccessible::MenuItem);
      entry_name = entry->text(QAccessible::Name);
      on_next_modal([&about_seen](QWidget* modal) {
        about_seen = modal->windowTitle() == QString("关于 Velmora");
        qobject_cast<QDialog*>(modal)->accept();
      });
      entry->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
      menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), dialog_->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(dialog_.get(), &event);
    QCOMPARE(menu_name, QString("Velmora V1.1"));
    QCOMPARE(entry_name, QString("关于 Velmora(A)..."));
    QVERIFY(about_seen);
    QVERIFY(dialog_->open_menu() == nullptr);
    QVERIFY(find_accessible(QAccessible::queryAccessibleInterface(dialog_.get()), QAccessible::PopupMenu) == nullptr);
  }

  // Whatever faces the machine has, every caption of the dialog and of the About box is drawn
  // whole and no control is drawn over another, except the group lines over the buttons
  // below them, as the table places them. The runs under a test font set pin the rule that
  // makes the captions fit (VELMORA_EXPECT_FIT) and the face it chooses.
  void captionsFitWhateverTheFonts() {
    const QString expected_face = qEnvironmentVariable("VELMORA_EXPECT_FACE");
    if (!expected_face.isEmpty()) QCOMPARE(QFontInfo(dialog_->font()).family(), expected_face);
    const QString expected_rule = qEnvironmentVariable("VELMORA_EXPECT_FIT");
    if (!expected_rule.isEmpty()) {
      const std::map<FitRule, QString> names = {
          {FitRule::FaceInUse, "face-in-use"}, {FitRule::HalfWidthFace, "half-width-face"}, {FitRule::Widened, "widened"}};
      QCOMPARE(names.at(dialog_->fit_rule()), expected_rule);
    }
    // Dialog units follow the face chosen.
    QCOMPARE(dialog_->size(),
             dialog_units_to_pixels(dialog_->font(), 0, 0, kMainDialog.width, kMainDialog.height).size());

    QList<QWidget*> controls;
    std::map<QWidget*, QRect> table_places;
    for (const PlacedControl& placed : dialog_->placed_controls()) {
      controls << placed.widget;
      table_places[placed.widget] = dialog_->table_place(*placed.spec);
    }
    const auto group_line = [](QWidget* w) {
      return qobject_cast<QLabel*>(w) != nullptr && caption_of(w).startsWith("-----");
    };
    check_captions_fit(dialog_.get(), controls, [&](QWidget* a, QWidget* b) {
      return (group_line(a) || group_line(b)) && table_places[a].intersects(table_places[b]);
    });

    bool about_checked = false;
    on_next_modal([&about_checked](QWidget* about) {
      const QList<QWidget*> about_controls = about->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
      QCOMPARE(about_controls.size(), 4);
      check_captions_fit(about, about_controls, [](QWidget*, QWidget*) { return false; });
      about_checked = true;
      qobject_cast<QDialog*>(about)->accept();
    });
    dialog_->run_about_box();
    QVERIFY(about_checked);
  }

  void tabOrderFollowsTheTemplate() {
    const int expected[] = {id::kIp,      id::kMask,  id::kGateway, id::kDestIp, id::kDestPort,
                            id::kPortCombo, id::kSearchCom, id::kConnect, id::kMac, id::kLog,
                            id::kClear,   id::kReaderAddress, id::kTcpPort};
    QWidget* first = dialog_->control(id::kIp);
    first->setFocus();
    QTRY_VERIFY(first->hasFocus());
    for (const int want : expected) {
      QWidget* focused = QApplication::focusWidget();
      QVERIFY(focused != nullptr);
      QWidget* owner = dialog_->control(want);
      QVERIFY2(focused == owner || owner->isAncestorOf(focused),
               qPrintable(QString("expected %1, focus on %2").arg(want).arg(focused->metaObject()->className())));
      QTest::keyClick(focused, Qt::Key_Tab);
    }
  }

  void typingLimitsAndDigitsOnly() {
    struct Case {
      int control;
      const char* typed;
      const char* kept;
    };
    const Case cases[] = {
        {id::kTcpPort, "123456", "12345"},   {id::kDestPort, "12ab3x", "123"},
        {id::kMac, "00E04C554800FF", "00E04C554800"}, {id::kValue16, "3a0b", "30"},
    };
    for (const Case& c : cases) {
      auto* edit = qobject_cast<QLineEdit*>(dialog_->control(c.control));
      edit->clear();
      QTest::keyClicks(edit, c.typed);
      QCOMPARE(edit->text(), QString(c.kept));
    }
  }

  void addressControlTextRules() {
    auto* address = qobject_cast<IpAddressEdit*>(dialog_->control(id::kIp));
    address->setText("");
    QCOMPARE(address->text(), QString("0.0.0.0"));
    QVERIFY(address->field(0)->text().isEmpty());
    // Three digits move on; a dot moves on; more than 255 comes back to 255.
    address->field(0)->setFocus();
    type_keys(dialog_.get(), "1921681.7");
    QCOMPARE(address->text(), QString("192.168.1.7"));
    address->setText("");
    address->field(0)->setFocus();
    type_keys(dialog_.get(), "300");
    QCOMPARE(address->text(), QString("255.0.0.0"));
    address->setText("10.0.13.254");
    QCOMPARE(address->text(), QString("10.0.13.254"));
    QCOMPARE(address->field(2)->text(), QString("13"));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(address);
    QVERIFY(accessible != nullptr);
    QCOMPARE(accessible->text(QAccessible::Value), QString("10.0.13.254"));

    // To the dialog's logic a control with a blank field is blank, never 0.0.0.0; typed zeros
    // are an address.
    QCOMPARE(dialog_->text(id::kIp), std::string("10.0.13.254"));
    address->setText("");
    QCOMPARE(dialog_->text(id::kIp), std::string());
    address->field(0)->setFocus();
    type_keys(dialog_.get(), "192.168.1");
    QCOMPARE(dialog_->text(id::kIp), std::string());
    address->setText("0.0.0.0");
    QCOMPARE(dialog_->text(id::kIp), std::string("0.0.0.0"));
  }

  // A Read whose network block fails blanks the address controls on screen, and the Set after
  // it leaves the block out instead of writing 0.0.0.0.
  void failedReadBlanksTheAddressesAndSetLeavesTheBlockOut() {
    const std::uint16_t port = sim_->start_tcp();
    dialog_->set_text(id::kReaderAddress, "127.0.0.1");
    dialog_->set_text(id::kTcpPort, std::to_string(port));
    click(id::kLanRadio);
    click(id::kConnect);
    click(id::kRead);
    QCOMPARE(dialog_->text(id::kIp), std::string("192.168.1.200"));
    const quennet::sim::NetworkBlock block = sim_->model().network_block();

    quennet::sim::Fault refused;
    refused.status = 0x04;
    sim_->set_fault(0x2B, refused);
    dialog_->list_clear(id::kLog);
    click(id::kRead);
    QCOMPARE(log_of(*dialog_), QStringList({"Reading----------------------------", "", "Mac Read Suc.", "",
                                            "Net Read Failed.", ""}));
    for (const int control : {id::kIp, id::kMask, id::kGateway}) {
      auto* address = qobject_cast<IpAddressEdit*>(dialog_->control(control));
      for (int field = 0; field < 4; ++field) QVERIFY(address->field(field)->text().isEmpty());
    }
    QCOMPARE(qobject_cast<QLineEdit*>(dialog_->control(id::kValue16))->text(), QString());

    sim_->clear_faults();
    sim_->clear_received();
    dialog_->list_clear(id::kLog);
    click(id::kSet);
    QCOMPARE(log_of(*dialog_), QStringList({"Writing----------------------------", "", "Mac Set Suc.", "", "Net Error",
                                            "", "Net Set Suc.", ""}));
    for (const auto& frame : sim_->received_frames()) QVERIFY(frame[3] != 0x2C);
    QVERIFY(sim_->model().network_block() == block);
  }

  void tcpSessionByClicking() {
    const std::uint16_t port = sim_->start_tcp();
    dialog_->set_text(id::kReaderAddress, "127.0.0.1");
    dialog_->set_text(id::kTcpPort, std::to_string(port));
    click(id::kLanRadio);
    QVERIFY(dialog_->checked(id::kLanRadio) && !dialog_->checked(id::kComRadio));
    runSession({"Connect Suc.", "", "Version V1.2", ""}, {"Mac Set Suc.", "", "Net Set Suc.", "", "Net Set Suc.", ""},
               {});
    QVERIFY(!dialog_->control(id::kComRadio)->isEnabled());
  }

  void serialSessionByClicking() {
    sim_->start_pty((portsFolder() + "/com9").toStdString());
    click(id::kSearchCom);
    auto* combo = qobject_cast<QComboBox*>(dialog_->control(id::kPortCombo));
    QCOMPARE(combo->count(), 1);
    QCOMPARE(combo->itemText(0), QString("COM9"));
    combo->setCurrentIndex(0);
    runSession({"Connect Suc.", "", "Version: V01.02", ""}, {"Set Mac Suc.", ""}, {"Reset", ""});
    QVERIFY(!dialog_->control(id::kLanRadio)->isEnabled());
  }

  void aboutBoxOpensAndCloses() {
    bool seen = false;
    on_next_modal([&seen](QWidget* modal) {
      seen = modal->windowTitle() == QString("关于 Velmora");
      auto* ok = modal->findChild<QPushButton*>("aboutOk");
      QVERIFY(ok != nullptr);
      QCOMPARE(ok->text(), QString("确定"));
      ok->click();
    });
    QTest::keyClick(dialog_.get(), Qt::Key_F1);
    QVERIFY(seen);
    QVERIFY(dialog_->isVisible());
  }

  void collectFieldsWarnsAndEnterEnds() {
    dialog_->set_typing_limit(id::kTcpPort, 32);
    dialog_->set_text(id::kTcpPort, "1234567");
    QString warning;
    on_next_modal([&warning](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      QVERIFY(box != nullptr);
      warning = box->text();
      box->accept();
    });
    QTest::keyClick(dialog_->control(id::kTcpPort), Qt::Key_Return);
    QCOMPARE(warning, QString("请输入不多于 5 个的字符。"));
    QVERIFY(dialog_->isVisible());
    auto* port = qobject_cast<QLineEdit*>(dialog_->control(id::kTcpPort));
    QCOMPARE(dialog_->focusWidget(), port);
    QCOMPARE(port->selectedText(), QString("1234567"));

    port->setText("100");
    QSignalSpy finished(dialog_.get(), &QDialog::finished);
    QTest::keyClick(port, Qt::Key_Return);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
  }

 private:
  void click(int control) {
    QWidget* widget = dialog_->control(control);
    QVERIFY(widget->isEnabled());
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(4, widget->height() / 2));
  }

  // Connect, Read, edit, Set, Reset (the timer closes the link), Clear.
  void runSession(const QStringList& connect_lines, const QStringList& set_lines, const QStringList& reset_lines) {
    click(id::kConnect);
    QCOMPARE(log_of(*dialog_), connect_lines);
    QCOMPARE(dialog_->text(id::kConnect), std::string("Disconnect"));

    sim_->model().set_parameter(176, 0x00);
    sim_->model().set_parameter(177, 0xE0);
    click(id::kRead);
    QCOMPARE(dialog_->text(id::kRead), std::string("Read"));
    QCOMPARE(dialog_->text(id::kMac).substr(0, 4), std::string("00E0"));
    QCOMPARE(dialog_->text(id::kIp), std::string("192.168.1.200"));

    auto* mac = qobject_cast<QLineEdit*>(dialog_->control(id::kMac));
    mac->clear();
    QTest::keyClicks(mac, "02AABBCCDDEE");
    dialog_->list_clear(id::kLog);
    click(id::kSet);
    QCOMPARE(log_of(*dialog_), QStringList({"Writing----------------------------", ""}) + set_lines);
    QCOMPARE(dialog_->text(id::kSet), std::string("Write"));
    const auto memory = sim_->model().parameters();
    QCOMPARE(memory[176], std::uint8_t{0x02});
    QCOMPARE(memory[181], std::uint8_t{0xEE});

    dialog_->list_clear(id::kLog);
    click(id::kReset);
    QCOMPARE(log_of(*dialog_), reset_lines);
    QCOMPARE(sim_->model().reset_count(), std::size_t{1});
    // The connection timer closes the link at its next tick.
    QTRY_COMPARE_WITH_TIMEOUT(dialog_->text(id::kConnect), std::string("Connect"), 3000);
    QVERIFY(!dialog_->control(id::kRead)->isEnabled());

    click(id::kClear);
    QCOMPARE(dialog_->list_count(id::kLog), 0);
  }

  QString portsFolder() const { return config_->path() + "/quennet/ports"; }

  std::unique_ptr<QTemporaryDir> config_;
  std::unique_ptr<QtDialogHost> dialog_;
  std::unique_ptr<quennet::sim::Simulator> sim_;
};

}  // namespace velmora

QTEST_MAIN(velmora::VelmoraQtTest)
#include "velmora_qt_test.moc"
