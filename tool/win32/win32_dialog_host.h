// The main dialog on Windows: a dialog built by Windows from the in-memory template of the
// control table, with the system's own controls (comctl32's IP address control among them),
// driven by CVelmoraDlg through the DialogHost operations. Its dialog procedure passes the
// window's events to the logic, one handler at a time, and owns what the table leaves to the
// platform: the system menu's About entry, the icons, the drawing while minimised and the
// socket layer from the dialog's start to its close.
#pragma once

#include "dialog_host.h"
#include "velmora_dlg.h"

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::win32 {

class Win32DialogHost final : public DialogHost {
 public:
  explicit Win32DialogHost(std::shared_ptr<const PortLister> ports = SystemPortLister());
  ~Win32DialogHost() override;
  Win32DialogHost(const Win32DialogHost&) = delete;
  Win32DialogHost& operator=(const Win32DialogHost&) = delete;

  // The program's way: runs the dialog modally until it ends. Nothing when Windows could not
  // build it.
  std::optional<DialogEnd> run();
  // The tests' way: opens the dialog without a loop of its own; the caller pumps the messages.
  // Ending it hides it. nullptr when Windows could not build it.
  HWND open();

  HWND window() const { return hwnd_; }
  // The window of a control id; nullptr for a label or an unknown id.
  HWND control(int id) const;
  // Every control of the table, labels included, in table order (the window order).
  const std::vector<HWND>& controls() const { return controls_; }
  CVelmoraDlg& logic() { return *logic_; }
  // How the dialog ended, once it has.
  std::optional<DialogEnd> ended() const { return ended_; }
  // Whether the dialog holds a start of the socket layer.
  bool holds_socket_layer() const { return socket_layer_; }

  // ---- DialogHost
  std::string text(int control) const override;
  void set_text(int control, const std::string& text) override;
  void set_enabled(int control, bool enabled) override;
  void set_visible(int control, bool visible) override;
  bool checked(int control) const override;
  void set_checked(int control, bool checked) override;
  void set_typing_limit(int control, int characters) override;
  void focus_and_select_all(int control) override;
  void combo_clear(int control) override;
  void combo_add(int control, const std::string& entry, const std::string& detail) override;
  int combo_selection(int control) const override;
  void combo_select(int control, int index) override;
  std::string combo_entry(int control, int index) const override;
  void list_add(int control, const std::string& entry) override;
  int list_count(int control) const override;
  void list_set_top(int control, int index) override;
  void list_clear(int control) override;
  void start_timer(int timer_id, int period_ms) override;
  void stop_timer(int timer_id) override;
  void warn(const std::string& message) override;
  void run_about_box() override;
  void end_dialog(DialogEnd how) override;

 private:
  static INT_PTR CALLBACK dialog_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  INT_PTR handle(UINT message, WPARAM wparam, LPARAM lparam);
  void on_init_dialog();
  void on_command(int id, int code, HWND from);
  void on_close();
  bool paint_minimised();
  void add_about_entry();
  void size_labels_to_text();
  // Runs one handler of the logic; a timer tick that comes while another handler waits in a
  // modal loop (a warning box, the About box) is dropped, so handlers never overlap.
  template <typename Handler>
  void run_handler(Handler handler);

  std::unique_ptr<CVelmoraDlg> logic_;
  HWND hwnd_ = nullptr;
  std::vector<HWND> controls_;
  HICON big_icon_ = nullptr;
  HICON small_icon_ = nullptr;
  bool modal_ = false;
  bool socket_layer_ = false;
  int handlers_running_ = 0;
  std::optional<DialogEnd> ended_;
};

}  // namespace velmora::win32
