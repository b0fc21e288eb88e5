// The dialog's start, its fields, the activity log, the About box and the ways it ends.
#include "dialog_fixture.h"

#include "tool_serial_link.h"

#include <algorithm>

namespace velmora::testing_support {
namespace {

// The second port name is registered before open_dialog, because StartState expects both names in
// the list the dialog fills as it starts.
class Dialog : public DialogFixture {
 protected:
  void SetUp() override {
    start_serial();
    platform::add_second_name(serial_port(), 6, ports_folder(), *ports_);
    open_dialog();
  }
};

TEST_F(Dialog, StartState) {
  EXPECT_EQ(host.text(id::kReaderAddress), "192.168.1.200");
  EXPECT_EQ(host.text(id::kTcpPort), "100");
  EXPECT_TRUE(host.checked(id::kComRadio));
  EXPECT_FALSE(host.checked(id::kLanRadio));
  expect_state(kIdle);
  EXPECT_FALSE(host.timer(kConnectionTimer).running);
  EXPECT_TRUE(log().empty());
  // Sorted as text: on Windows the serial port is COM10 or above, which sorts before COM6.
  std::vector<std::string> ports{"COM6", serial_port()};
  std::sort(ports.begin(), ports.end());
  EXPECT_EQ(host.combo_texts(id::kPortCombo), ports);
  // An index of -1 means no entry is selected, so a filled list still leaves the choice of port to
  // the user.
  EXPECT_EQ(host.combo_selection(id::kPortCombo), -1);
  EXPECT_FALSE(host.visible(id::kSerialCheck));
  EXPECT_FALSE(host.visible(id::kLanCheck));
  for (const int edit : {id::kEdit1006, id::kEdit1003, id::kDestPort, id::kMac})
    EXPECT_EQ(host.text(edit), "") << edit;
  EXPECT_EQ(host.combo_selection(id::kCombo1033), -1);
  // FakeHost records a typing limit but its set_text does not enforce it, which is how later tests
  // put longer texts into these same fields.
  EXPECT_EQ(host.control(id::kEdit1006).typing_limit, 24);
  EXPECT_EQ(host.control(id::kMac).typing_limit, 12);
  EXPECT_TRUE(host.warnings().empty());
  EXPECT_FALSE(host.end());
}

TEST_F(Dialog, LogLinesAreFollowedByAnEmptyEntryAndScrolledTo) {
  dlg.AddLogLine("Connect Suc.");
  EXPECT_EQ(log(), log_of({"Connect Suc."}));
  // One line and its empty entry take indexes 0 and 1, so the top is set to 1, the last entry. The
  // second line below makes four entries and moves it to 3.
  EXPECT_EQ(host.control(id::kLog).list_top, 1);

  dlg.AddLogLine("Version V1.2");
  EXPECT_EQ(host.control(id::kLog).list_top, 3);

  EXPECT_TRUE(host.click(id::kClear));
  EXPECT_TRUE(log().empty());
  dlg.AddLogLine("Reset");
  EXPECT_EQ(log(), log_of({"Reset"}));
  // Clearing put the top back to 0, so this 1 comes from the new line. The position follows the
  // present number of entries, not a running total.
  EXPECT_EQ(host.control(id::kLog).list_top, 1);
}

TEST_F(Dialog, ShowFieldsAndCollectFieldsCopyTheBoundValues) {
  dlg.macText = "00E04C554800";
  dlg.destPortText = "300";
  dlg.portText = "4001";
  dlg.text1006 = "a";
  dlg.text1003 = "b";
  // FakeHost turns an index outside the entries into -1, so reading 64 back below also proves that
  // the combo box has at least 65 entries.
  dlg.index1033 = 64;
  dlg.ShowFields();
  EXPECT_EQ(host.text(id::kMac), "00E04C554800");
  EXPECT_EQ(host.text(id::kDestPort), "300");
  EXPECT_EQ(host.text(id::kTcpPort), "4001");
  EXPECT_EQ(host.text(id::kEdit1006), "a");
  EXPECT_EQ(host.text(id::kEdit1003), "b");
  EXPECT_EQ(host.combo_selection(id::kCombo1033), 64);

  // These values differ from the ones just shown, so the members can only match them if
  // CollectFields read the controls again.
  host.set_text(id::kMac, "112233445566");
  host.set_text(id::kDestPort, "1");
  host.set_text(id::kTcpPort, "2");
  host.combo_select(id::kCombo1033, 3);
  EXPECT_TRUE(dlg.CollectFields());
  EXPECT_EQ(dlg.macText, "112233445566");
  EXPECT_EQ(dlg.destPortText, "1");
  EXPECT_EQ(dlg.portText, "2");
  EXPECT_EQ(dlg.index1033, 3);
  EXPECT_TRUE(host.warnings().empty());
}

struct TooLong {
  const char* name;
  std::vector<std::pair<int, std::string>> texts;
  const char* warning;
  int focus;
};

// Only the first field over its limit, in the order 1040, 1012, 1007, 1006, is reported.
const TooLong kTooLong[] = {
    {"TcpPort", {{id::kTcpPort, "123456"}}, "请输入不多于 5 个的字符。", id::kTcpPort},
    {"DestPort", {{id::kDestPort, "123456"}}, "请输入不多于 5 个的字符。", id::kDestPort},
    {"Mac", {{id::kMac, "00E04C5548001"}}, "请输入不多于 12 个的字符。", id::kMac},
    {"Edit1006", {{id::kEdit1006, std::string(25, 'x')}}, "请输入不多于 24 个的字符。", id::kEdit1006},
    {"TcpPortFirst", {{id::kDestPort, "654321"}, {id::kTcpPort, "123456"}}, "请输入不多于 5 个的字符。",
     id::kTcpPort},
    {"DestPortBeforeMac", {{id::kMac, "00E04C5548001"}, {id::kDestPort, "123456"}}, "请输入不多于 5 个的字符。",
     id::kDestPort},
    {"MacBeforeEdit1006", {{id::kEdit1006, std::string(25, 'x')}, {id::kMac, "00E04C5548001"}},
     "请输入不多于 12 个的字符。", id::kMac},
};

TEST_F(Dialog, CollectFieldsWarnsOfTheFirstFieldTooLong) {
  for (const TooLong& c : kTooLong) {
    SCOPED_TRACE(c.name);
    // Warnings pile up and the focus stays set on a host, so each case gets its own; with a shared
    // one, a case would also see the warnings of the cases before it.
    FakeHost fresh;
    CVelmoraDlg dialog(fresh, ports());
    dialog.OnInitDialog();
    for (const auto& [control, text] : c.texts) fresh.set_text(control, text);
    // This text breaks no limit and serves as a marker: finding it in text1003 after the refusal
    // shows how far the copying went.
    fresh.set_text(id::kEdit1003, "inert");

    EXPECT_FALSE(dialog.CollectFields());
    EXPECT_EQ(fresh.warnings(), std::vector<std::string>{c.warning});
    EXPECT_EQ(fresh.focus(), c.focus);
    // Every field was copied before the first check.
    EXPECT_EQ(dialog.text1003, "inert");
    // A refused text stays in its control uncut, so the user can correct it instead of typing it
    // again.
    for (const auto& [control, text] : c.texts) EXPECT_EQ(fresh.text(control), text);
  }
}

// The limits are inclusive and count characters, not values: 99999 is no valid port number but has
// five characters, so it passes here.
TEST_F(Dialog, CollectFieldsTakesFieldsAtTheirLimits) {
  host.set_text(id::kTcpPort, "65535");
  host.set_text(id::kDestPort, "99999");
  host.set_text(id::kMac, "00E04C554800");
  host.set_text(id::kEdit1006, std::string(24, 'x'));
  EXPECT_TRUE(dlg.CollectFields());
  EXPECT_TRUE(host.warnings().empty());
  // An empty focus means that no control was ever given it, which happens here only for a field
  // that is refused.
  EXPECT_FALSE(host.focus());
}

TEST_F(Dialog, EnterEndsTheDialogOnlyWithEveryFieldWithinItsLimit) {
  host.set_text(id::kTcpPort, "123456");
  dlg.OnOK();
  EXPECT_FALSE(host.end());
  EXPECT_EQ(host.warnings().size(), 1u);

  // The same dialog is corrected and confirmed again, so the first refusal must leave nothing
  // behind that blocks the second try.
  host.set_text(id::kTcpPort, "100");
  dlg.OnOK();
  EXPECT_EQ(host.end(), DialogEnd::Accepted);
}

TEST_F(Dialog, EscapeAndCloseCancel) {
  // Each handler needs a dialog of its own, because FakeHost reports a failure when one dialog
  // ends twice.
  for (void (CVelmoraDlg::*end)() : {&CVelmoraDlg::OnCancel, &CVelmoraDlg::OnClose}) {
    FakeHost fresh;
    CVelmoraDlg dialog(fresh, ports());
    dialog.OnInitDialog();
    (dialog.*end)();
    EXPECT_EQ(fresh.end(), DialogEnd::Cancelled);
  }
}

TEST_F(Dialog, CloseLeavesAnOpenLinkOpen) {
  connect_serial();
  dlg.OnClose();
  EXPECT_EQ(host.end(), DialogEnd::Cancelled);
  expect_state(kSerialLink);
  // The skip stands after the state checks, so those still count under wine and only the attempt
  // to open the port again is left out.
  if (quennet::testing_support::running_under_wine())
    GTEST_SKIP() << "wine lets a COM port held without sharing be opened again";
  QuennetHandle again = 0;
  // The link still holds the port without sharing, so a second open must fail; success would mean
  // that OnClose had released it.
  EXPECT_EQ(Com_Open(&again, serial_port().c_str(), kSerialBaud), QUENNET_ERR_OPEN);
}

TEST_F(Dialog, AboutBoxRunsForSystemCommands16To31) {
  // Both ends of the range are paired with their neighbours just outside it: 16 and 31 open the
  // box, 15 and 32 do not.
  const struct {
    int command;
    int runs;
  } cases[] = {{16, 1}, {31, 1}, {15, 0}, {32, 0}, {0xF060, 0}, {0xF020, 0}};
  for (const auto& c : cases) {
    // The host's count runs on over all cases, so each case compares the difference and not the
    // total.
    const int before = host.about_runs();
    dlg.OnSysCommand(c.command);
    EXPECT_EQ(host.about_runs() - before, c.runs) << c.command;
  }
  EXPECT_FALSE(host.end());
}

TEST_F(Dialog, HiddenModeButtonsShowAndHideTheLinkCheckBoxes) {
  // Neither radio button can be clicked where it stands hidden.
  EXPECT_FALSE(host.click(id::kAutoMode));
  // The refused click never reached OnCommand, so the check boxes are as they were at the start.
  EXPECT_FALSE(host.visible(id::kSerialCheck));

  // Checking the button and calling OnCommand by hand does what click does for a visible button,
  // in the same order: the handler looks at the checked state, so it must be set first.
  host.set_checked(id::kAutoMode, true);
  dlg.OnCommand(id::kAutoMode);
  EXPECT_TRUE(host.visible(id::kSerialCheck));
  EXPECT_TRUE(host.visible(id::kLanCheck));

  // Only a checked button acts.
  dlg.OnCommand(id::kCommandMode);
  EXPECT_TRUE(host.visible(id::kSerialCheck));

  host.set_checked(id::kCommandMode, true);
  dlg.OnCommand(id::kCommandMode);
  EXPECT_FALSE(host.visible(id::kSerialCheck));
  EXPECT_FALSE(host.visible(id::kLanCheck));
}

}  // namespace
}  // namespace velmora::testing_support
