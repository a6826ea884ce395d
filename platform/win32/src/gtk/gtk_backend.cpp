// gtk_backend.cpp - the desktop backend: real windows on GTK 3.
//
// In: the core's windows (created, changed, destroyed), frames presented into them, message boxes;
// GTK's events. Out: a GtkWindow per top-level window (menu bar and drawing area for overlapped
// windows, a fixed layout of controls for dialogs), and Win32 input for the core:
//   keys          -> WM_KEYDOWN / WM_KEYUP with virtual-key codes, auto-repeat as repeated
//                    WM_KEYDOWN; with Alt held (and F10) WM_SYSKEYDOWN / WM_SYSKEYUP
//   menu items    -> WM_COMMAND with the item's identifier
//   close box     -> WM_SYSCOMMAND SC_CLOSE (which DefWindowProcA turns into WM_CLOSE)
//   dialog button -> WM_COMMAND BN_CLICKED to the dialog
//   size / state  -> the window's rectangle follows the drawing area; WM_SIZE on every change of
//                    the client area, on minimise (0 x 0), restore and maximise
// Every window carries the program's icon and its name as window class.
// GTK's handlers only queue these events; PumpEvents and WaitForEvents deliver them after GTK's
// own processing, so the program's procedures run at the same points as with any other input and
// never inside a GTK signal emission. A paced Present waits on the display's frame clock by
// blocking in GTK's main loop: the program uses no processor while it waits.
#include "gtk_backend.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <set>

#include "../core_state.h"
#include "gtk_parts.h"

namespace win32::core {
namespace {

// Bits of a key message's lParam.
constexpr LPARAM kRepeatCountOne = 1;
constexpr int kScanCodeShift = 16;
constexpr LPARAM kAltContext = LPARAM(1) << 29;
constexpr LPARAM kPreviousStateDown = LPARAM(1) << 30;
constexpr LPARAM kTransitionUp = LPARAM(1) << 31;
// X key codes are the kernel's key codes plus 8; those are the PC set-1 scan codes for the keys
// of a standard keyboard, which Win32 reports in bits 16-23.
constexpr guint kX11KeycodeOffset = 8;

// A paced Present waits for the frame clock to draw the frame, but at most this long: more than
// any refresh period, and bounded so that a window the display stops drawing (covered, on another
// workspace) cannot stop the program.
constexpr guint kMaxPaceWaitMs = 100;
// The pace of frames presented into a window that is not drawn at all (minimised, unmapped):
// about a 60 Hz display's, so that the program does not draw as fast as it can for nothing.
constexpr guint kHiddenFramePeriodMs = 16;
// How many GTK events one PumpEvents handles at most, so that a flood of events cannot keep the
// program from its own messages and frames.
constexpr int kMaxEventsPerPump = 200;

constexpr const char* kDialogClass = "#32770";

enum class EventKind { Post, Button, Close, Geometry };

struct PendingEvent {
  EventKind kind;
  HWND hWnd;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

class GtkBackend;

// The GTK side of one window.
struct Shown {
  GtkBackend* backend = nullptr;
  HWND hWnd = nullptr;
  GtkWidget* window = nullptr;   // top-level windows
  GtkWidget* menuBar = nullptr;  // overlapped windows with a menu
  GtkWidget* area = nullptr;     // the client area of an overlapped window
  GtkWidget* fixed = nullptr;    // the client area of a dialog, holding its controls
  GtkWidget* control = nullptr;  // a dialog's control
  HWND dialog = nullptr;         // the dialog a control belongs to
  cairo_surface_t* frame = nullptr;
  unsigned long draws = 0;
  int clientWidth = -1;  // the drawing area's allocation; -1 until GTK has allocated it
  int clientHeight = -1;
  bool iconified = false;
  bool maximized = false;
  std::set<guint> keysDown;  // hardware key codes held down, for the previous-state bit
  gtk::LayoutScale scale;    // dialogs: real font / assumed font base units
  int pointSize = -1;        // dialogs: the template point size the texts are styled for
};

std::string MnemonicText(const std::string& text) {
  return gtk::SplitMenuItemText(text).label;
}

class GtkBackend final : public Backend, public gtk::MenuSink {
 public:
  explicit GtkBackend(GdkDisplay* display) : m_display(display) {
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (monitor) {
      GdkRectangle r;
      gdk_monitor_get_geometry(monitor, &r);
      m_screenX = r.x;
      m_screenY = r.y;
      m_screenWidth = r.width;
      m_screenHeight = r.height;
    }
    // F10 would open the menu bar and never reach the program, which may use it.
    g_object_set(gtk_settings_get_default(), "gtk-menu-bar-accel", nullptr, nullptr);
  }

  ~GtkBackend() override {
    while (!m_shown.empty()) Forget(m_shown.begin()->first);
    gdk_display_flush(m_display);
  }

  const char* Name() const override { return "desktop"; }

  int SystemMetric(int index) const override {
    return DefaultSystemMetric(index, m_screenWidth, m_screenHeight);
  }

  void PumpEvents(bool) override {
    for (int i = 0; i < kMaxEventsPerPump && gtk_events_pending(); ++i)
      gtk_main_iteration_do(FALSE);
    DeliverPending();
  }

  void WaitForEvents(const std::string& whatWaits) override {
    if (m_pending.empty()) {
      bool anyWindow = false;
      for (auto& [h, s] : m_shown) anyWindow = anyWindow || s->window != nullptr;
      if (!anyWindow)
        throw RunAborted("desktop: " + whatWaits + " waits for input, and no window is open to "
                         "give any");
      gtk_main_iteration_do(TRUE);
    }
    PumpEvents(false);
  }

  void FramePresented(HWND hWnd, bool paced) override {
    Shown* s = Find(hWnd);
    Window* w = FindWindow(hWnd);
    if (!s || !s->area || !w || w->frameWidth <= 0) return;
    if (!s->frame || cairo_image_surface_get_width(s->frame) != w->frameWidth ||
        cairo_image_surface_get_height(s->frame) != w->frameHeight) {
      if (s->frame) cairo_surface_destroy(s->frame);
      // RGB24 is 32 bits per pixel, 0xXXRRGGBB in native order: the frame's own layout.
      s->frame = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w->frameWidth, w->frameHeight);
    }
    cairo_surface_flush(s->frame);
    unsigned char* data = cairo_image_surface_get_data(s->frame);
    int stride = cairo_image_surface_get_stride(s->frame);
    if (!data) return;
    for (int y = 0; y < w->frameHeight; ++y)
      std::memcpy(data + static_cast<size_t>(y) * stride,
                  &w->frame[static_cast<size_t>(y) * w->frameWidth],
                  static_cast<size_t>(w->frameWidth) * 4);
    cairo_surface_mark_dirty(s->frame);
    gtk_widget_queue_draw(s->area);
    if (paced) WaitForDraw(hWnd);
  }

  // The window manager places the window and the user moves it: GDK knows where the drawing
  // area is now.
  bool ShownClientOrigin(HWND hWnd, POINT* pOrigin) override {
    const Shown* s = Find(hWnd);
    if (!s || !s->area || !gtk_widget_get_realized(s->area)) return false;
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(s->area), &x, &y);
    if (!gtk_widget_get_has_window(s->area)) {  // drawn into its parent's window
      GtkAllocation a;
      gtk_widget_get_allocation(s->area, &a);
      x += a.x;
      y += a.y;
    }
    *pOrigin = POINT{x - m_screenX, y - m_screenY};
    return true;
  }

  int ShowMessageBox(HWND hOwner, const std::string& text, const std::string& caption,
                     UINT type) override {
    Shown* owner = Find(hOwner);
    GtkWindow* parent = owner && owner->window ? GTK_WINDOW(owner->window) : nullptr;
    return gtk::RunMessageBox(parent, text, caption, type);
  }

  bool ScriptedClock(DWORD*) const override { return false; }

  void WindowCreated(HWND hWnd) override {
    Window* w = FindWindow(hWnd);
    if (!w) return;
    if (w->parent) {
      Shown* dialog = Find(w->parent);
      if (dialog && dialog->fixed) CreateControl(*w, dialog);
    } else if (w->cls && w->cls->name == kDialogClass) {
      CreateDialog(*w);
    } else {
      CreateTopLevel(*w);
    }
  }

  void WindowDestroyed(HWND hWnd) override {
    Forget(hWnd);
    std::erase_if(m_pending, [hWnd](const PendingEvent& e) { return e.hWnd == hWnd; });
  }

  void WindowChanged(HWND hWnd) override {
    Shown* s = Find(hWnd);
    Window* w = FindWindow(hWnd);
    if (!s || !w) return;
    if (s->control) {
      UpdateControl(*w, s);
      return;
    }
    if (!s->window) return;
    if (s->fixed && s->pointSize != w->dialogPointSize) StyleDialog(*w, s);
    gtk_window_set_title(GTK_WINDOW(s->window), w->title.c_str());
    if (s->menuBar) gtk_widget_set_sensitive(s->menuBar, w->enabled);
    if (w->visible && !gtk_widget_get_visible(s->window)) {
      if (s->fixed) PlaceDialog(*w, s);
      gtk_widget_show(s->window);
      if (s->fixed) gtk_window_present(GTK_WINDOW(s->window));
    } else if (!w->visible && gtk_widget_get_visible(s->window)) {
      gtk_widget_hide(s->window);
    }
    if (m_syncing || !s->area) return;
    // The program changed the window: have GTK follow.
    GtkWindow* gw = GTK_WINDOW(s->window);
    if (w->minimized && !s->iconified) gtk_window_iconify(gw);
    if (!w->minimized && s->iconified) gtk_window_deiconify(gw);
    if (w->maximized && !w->minimized && !s->maximized) gtk_window_maximize(gw);
    if (!w->maximized && s->maximized) gtk_window_unmaximize(gw);
    if (!w->minimized && !w->maximized && s->clientWidth >= 0) {
      SIZE c = ClientSize(*w);
      if (c.cx != s->clientWidth || c.cy != s->clientHeight)
        gtk_window_resize(gw, std::max<LONG>(c.cx, 1), std::max<LONG>(c.cy, 1) + MenuBarHeight(s));
    }
  }

  void MenuCommand(HWND hWnd, UINT id) override {
    Queue({EventKind::Post, hWnd, WM_COMMAND, MAKEWPARAM(id, 0), 0});
  }

 private:
  Shown* Find(HWND hWnd) {
    auto it = m_shown.find(hWnd);
    return it == m_shown.end() ? nullptr : it->second.get();
  }

  Shown* Add(HWND hWnd) {
    auto s = std::make_unique<Shown>();
    s->backend = this;
    s->hWnd = hWnd;
    Shown* raw = s.get();
    m_shown[hWnd] = std::move(s);
    return raw;
  }

  void Queue(PendingEvent e) { m_pending.push_back(e); }

  void Forget(HWND hWnd) {
    auto it = m_shown.find(hWnd);
    if (it == m_shown.end()) return;
    std::unique_ptr<Shown> s = std::move(it->second);
    m_shown.erase(it);
    for (GtkWidget* wgt : {s->window, s->area, s->control})
      if (wgt) g_signal_handlers_disconnect_by_data(wgt, s.get());
    if (s->window) {
      // A closed dialog hands the keyboard back to its owner, also where no window manager would.
      GtkWindow* owner = s->fixed ? gtk_window_get_transient_for(GTK_WINDOW(s->window)) : nullptr;
      gtk_widget_destroy(s->window);
      if (owner && gtk_widget_get_visible(GTK_WIDGET(owner))) gtk_window_present(owner);
    } else if (s->control && Find(s->dialog)) {
      // A control goes with its dialog's window; alone, it is taken out of the layout.
      gtk_widget_destroy(s->control);
    }
    if (s->frame) cairo_surface_destroy(s->frame);
  }

  int MenuBarHeight(Shown* s) {
    if (!s->menuBar) return 0;
    int allocated = gtk_widget_get_allocated_height(s->menuBar);
    if (gtk_widget_get_realized(s->menuBar) && allocated > 1) return allocated;
    int minimum = 0, natural = 0;
    gtk_widget_get_preferred_height(s->menuBar, &minimum, &natural);
    return natural;
  }

  // --- Building windows ---

  void ConnectInput(Shown* s) {
    g_signal_connect(s->window, "delete-event", G_CALLBACK(OnDelete), s);
    g_signal_connect(s->window, "key-press-event", G_CALLBACK(OnKey), s);
    g_signal_connect(s->window, "key-release-event", G_CALLBACK(OnKey), s);
    g_signal_connect(s->window, "focus-out-event", G_CALLBACK(OnFocusOut), s);
  }

  void CreateTopLevel(const Window& w) {
    Shown* s = Add(w.handle);
    s->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* gw = GTK_WINDOW(s->window);
    gtk_window_set_title(gw, w.title.c_str());
    // Our key handler comes first: a menu bar installs its own (F10) on the window once added.
    ConnectInput(s);
    g_signal_connect(s->window, "window-state-event", G_CALLBACK(OnWindowState), s);
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(s->window), column);
    if (w.menu) {
      s->menuBar = gtk::BuildMenuBar(*w.menu, w.handle, this);
      gtk_box_pack_start(GTK_BOX(column), s->menuBar, FALSE, FALSE, 0);
    }
    s->area = gtk_drawing_area_new();
    gtk_box_pack_start(GTK_BOX(column), s->area, TRUE, TRUE, 0);
    g_signal_connect(s->area, "draw", G_CALLBACK(OnDraw), s);
    g_signal_connect(s->area, "size-allocate", G_CALLBACK(OnAreaAllocated), s);
    gtk_widget_show_all(column);

    // The client area the window system computed from the outer size becomes the drawing area's
    // size; the window manager adds its own frame and caption around it.
    SIZE client = ClientSize(w);
    int width = std::max<LONG>(client.cx, 1), height = std::max<LONG>(client.cy, 1);
    if (w.style & WS_THICKFRAME) {
      gtk_window_set_default_size(gw, width, height + MenuBarHeight(s));
    } else {
      gtk_window_set_resizable(gw, FALSE);
      gtk_widget_set_size_request(s->area, width, height);
    }
    gtk_window_move(gw, w.rect.left, w.rect.top);
  }

  void CreateDialog(const Window& w) {
    Shown* s = Add(w.handle);
    s->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* gw = GTK_WINDOW(s->window);
    gtk_window_set_title(gw, w.title.c_str());
    gtk_window_set_type_hint(gw, GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_resizable(gw, FALSE);
    if (Shown* owner = Find(w.owner); owner && owner->window) {
      gtk_window_set_transient_for(gw, GTK_WINDOW(owner->window));
      gtk_window_set_modal(gw, TRUE);
    }
    ConnectInput(s);
    s->fixed = gtk_fixed_new();
    StyleDialog(w, s);
    gtk_container_add(GTK_CONTAINER(s->window), s->fixed);
    gtk_widget_show(s->fixed);
  }

  // The texts at the template's point size (known once the core has set it), and the client area
  // at the scale that follows from the font.
  void StyleDialog(const Window& w, Shown* s) {
    s->pointSize = w.dialogPointSize;
    s->scale = gtk::StyleDialogWindow(s->window, w.dialogPointSize);
    SIZE client = ClientSize(w);
    gtk_widget_set_size_request(s->fixed, ScaleX(s, client.cx), ScaleY(s, client.cy));
  }

  static int ScaleX(const Shown* s, LONG v) { return static_cast<int>(v * s->scale.x + 0.5); }
  static int ScaleY(const Shown* s, LONG v) { return static_cast<int>(v * s->scale.y + 0.5); }

  // A dialog opens where its template puts it relative to its owner's client area, measured on
  // the real client area; DS_CENTER centres it on the owner.
  void PlaceDialog(const Window& w, Shown* s) {
    GtkWindow* gw = GTK_WINDOW(s->window);
    Shown* owner = Find(w.owner);
    Window* ow = FindWindow(w.owner);
    if ((w.style & DS_CENTER) || !owner || !ow || !owner->area ||
        !gtk_widget_get_realized(owner->area)) {
      gtk_window_set_position(gw, owner ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
      return;
    }
    int originX = 0, originY = 0, areaX = 0, areaY = 0;
    gdk_window_get_origin(gtk_widget_get_window(owner->window), &originX, &originY);
    gtk_widget_translate_coordinates(owner->area, owner->window, 0, 0, &areaX, &areaY);
    RECT m = NonClientMargins(ow->style, ow->exStyle, ow->menu != nullptr);
    int dx = w.rect.left - (ow->rect.left + m.left), dy = w.rect.top - (ow->rect.top + m.top);
    gtk_window_move(gw, originX + areaX + dx, originY + areaY + dy);
  }

  void CreateControl(const Window& w, Shown* dialog) {
    Shown* s = Add(w.handle);
    s->dialog = dialog->hWnd;
    std::string cls = Lower(w.cls ? w.cls->name : "");
    if (cls == "button") {
      s->control = gtk_button_new_with_mnemonic(MnemonicText(w.title).c_str());
      g_signal_connect(s->control, "clicked", G_CALLBACK(OnButton), s);
      if ((w.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
        gtk_widget_set_can_default(s->control, TRUE);
        gtk_window_set_default(GTK_WINDOW(dialog->window), s->control);
      }
    } else {
      // Static texts, and any other control shown by its text.
      bool prefix = !(w.style & SS_NOPREFIX) && cls == "static";
      s->control = prefix ? gtk_label_new_with_mnemonic(MnemonicText(w.title).c_str())
                          : gtk_label_new(w.title.c_str());
      DWORD align = w.style & SS_TYPEMASK;
      gtk_label_set_xalign(GTK_LABEL(s->control),
                           align == SS_CENTER ? 0.5f : align == SS_RIGHT ? 1.0f : 0.0f);
      gtk_label_set_yalign(GTK_LABEL(s->control), 0.0f);
      gtk_label_set_line_wrap(GTK_LABEL(s->control),
                              align != SS_LEFTNOWORDWRAP && align != SS_SIMPLE);
    }
    s->scale = dialog->scale;
    gtk_widget_set_size_request(s->control, ScaleX(s, w.rect.right - w.rect.left),
                                ScaleY(s, w.rect.bottom - w.rect.top));
    gtk_fixed_put(GTK_FIXED(dialog->fixed), s->control, ScaleX(s, w.rect.left),
                  ScaleY(s, w.rect.top));
    UpdateControl(w, s);
  }

  void UpdateControl(const Window& w, Shown* s) {
    gtk_widget_set_visible(s->control, w.visible);
    gtk_widget_set_sensitive(s->control, w.enabled);
  }

  // --- From GTK to the core ---

  void WaitForDraw(HWND hWnd) {
    Shown* s = Find(hWnd);
    if (!s) return;
    bool drawn = gtk_widget_get_mapped(s->area) && !s->iconified;
    bool timedOut = false;
    guint timer = g_timeout_add(drawn ? kMaxPaceWaitMs : kHiddenFramePeriodMs, OnTimeout, &timedOut);
    unsigned long before = s->draws;
    while (!timedOut) {
      gtk_main_iteration_do(TRUE);
      s = Find(hWnd);
      if (!s || (drawn && s->draws != before)) break;
    }
    if (!timedOut) g_source_remove(timer);
  }

  void DeliverPending() {
    while (!m_pending.empty()) {
      PendingEvent e = m_pending.front();
      m_pending.pop_front();
      Window* w = FindWindow(e.hWnd);
      if (!w) continue;
      switch (e.kind) {
        case EventKind::Post:
          if (w->enabled) PostMessageA(e.hWnd, e.message, e.wParam, e.lParam);
          break;
        case EventKind::Button:
          SendMessageA(e.hWnd, WM_COMMAND, e.wParam, e.lParam);
          break;
        case EventKind::Close:
          if (w->enabled) SendMessageA(e.hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
          break;
        case EventKind::Geometry:
          FollowGeometry(e.hWnd);
          break;
      }
    }
  }

  // The window's rectangle and state follow what GTK shows; WM_SIZE goes out when the client area
  // or the state changed.
  void FollowGeometry(HWND hWnd) {
    Shown* s = Find(hWnd);
    Window* w = FindWindow(hWnd);
    if (!s || !w || s->clientWidth < 0) return;
    m_syncing = true;
    if (s->iconified) {
      if (!w->minimized) Minimize(hWnd);
      m_syncing = false;
      return;
    }
    bool maximized = s->maximized;
    bool stateChanged = w->minimized || w->maximized != maximized;
    SIZE before = ClientSize(*w);
    if (w->minimized) w->rect = w->normalRect;
    w->minimized = false;
    w->maximized = maximized;
    RECT m = NonClientMargins(w->style, w->exStyle, w->menu != nullptr);
    w->rect.right = w->rect.left + s->clientWidth + m.left + m.right;
    w->rect.bottom = w->rect.top + s->clientHeight + m.top + m.bottom;
    if (!maximized) w->normalRect = w->rect;
    SIZE after = ClientSize(*w);
    if (stateChanged || before.cx != after.cx || before.cy != after.cy) {
      w->invalid = true;
      WPARAM type = maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
      Deliver(hWnd, WM_SIZE, type, MAKELONG(after.cx, after.cy), "sent");
    }
    m_syncing = false;
  }

  static gboolean OnTimeout(gpointer data) {
    *static_cast<bool*>(data) = true;
    return G_SOURCE_REMOVE;
  }

  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* s = static_cast<Shown*>(data);
    s->backend->Queue({EventKind::Close, s->hWnd});
    return TRUE;  // the window stays until the program destroys it
  }

  static gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* s = static_cast<Shown*>(data);
    GdkKeymap* keymap = gdk_keymap_get_for_display(s->backend->m_display);
    guint unshifted = 0;
    if (!gdk_keymap_translate_keyboard_state(keymap, event->hardware_keycode, GdkModifierType(0),
                                             0, &unshifted, nullptr, nullptr, nullptr))
      unshifted = 0;
    unsigned vk = gtk::VirtualKeyOf(event->keyval, unshifted);
    // Tab keeps moving the focus between a dialog's controls.
    if (vk == 0 || (vk == VK_TAB && s->fixed)) return FALSE;
    // Space presses a dialog's focused push button, as in Windows dialogs: the GTK button does
    // it (pressed on the key going down, clicked on its release), reaching OnButton.
    if (vk == VK_SPACE && s->fixed) {
      GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(s->window));
      if (focus && GTK_IS_BUTTON(focus)) return FALSE;
    }
    bool down = event->type == GDK_KEY_PRESS;
    bool alt = (event->state & GDK_MOD1_MASK) != 0 || (vk == VK_MENU && down);
    bool repeat = s->keysDown.count(event->hardware_keycode) != 0;
    if (down)
      s->keysDown.insert(event->hardware_keycode);
    else
      s->keysDown.erase(event->hardware_keycode);
    // Alt combinations and F10 are system keys in Win32.
    bool system = alt || vk == VK_F10;
    LPARAM lParam = kRepeatCountOne |
                    (LPARAM((event->hardware_keycode - kX11KeycodeOffset) & 0xFF) << kScanCodeShift) |
                    (alt ? kAltContext : 0);
    if (down && repeat) lParam |= kPreviousStateDown;
    if (!down) lParam |= kPreviousStateDown | kTransitionUp;
    UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    s->backend->Queue({EventKind::Post, s->hWnd, message, vk, lParam});
    return TRUE;  // GTK's own key handling (mnemonics, F10, default buttons) must not see it
  }

  static gboolean OnFocusOut(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<Shown*>(data)->keysDown.clear();
    return FALSE;
  }

  static gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* s = static_cast<Shown*>(data);
    s->iconified = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    s->maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    s->backend->Queue({EventKind::Geometry, s->hWnd});
    return FALSE;
  }

  static void OnAreaAllocated(GtkWidget*, GdkRectangle* allocation, gpointer data) {
    auto* s = static_cast<Shown*>(data);
    if (allocation->width == s->clientWidth && allocation->height == s->clientHeight) return;
    s->clientWidth = allocation->width;
    s->clientHeight = allocation->height;
    s->backend->Queue({EventKind::Geometry, s->hWnd});
  }

  static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer data) {
    auto* s = static_cast<Shown*>(data);
    // The class background (black) wherever no frame covers the client area.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    if (s->frame) {
      cairo_set_source_surface(cr, s->frame, 0, 0);
      cairo_paint(cr);
    }
    s->draws++;
    return TRUE;
  }

  static void OnButton(GtkButton*, gpointer data) {
    auto* s = static_cast<Shown*>(data);
    Window* w = FindWindow(s->hWnd);
    if (!w || !w->parent) return;
    s->backend->Queue({EventKind::Button, w->parent, WM_COMMAND,
                       MAKEWPARAM(w->controlId, BN_CLICKED), reinterpret_cast<LPARAM>(s->hWnd)});
  }

  GdkDisplay* m_display;
  int m_screenX = 0;  // the screen's corner in the display's coordinates
  int m_screenY = 0;
  int m_screenWidth = 1920;
  int m_screenHeight = 1080;
  std::map<HWND, std::unique_ptr<Shown>> m_shown;
  std::deque<PendingEvent> m_pending;
  bool m_syncing = false;  // the core is following GTK: do not push its changes back
};

// Every window the backend opens shows the program's icon: from its files, leaving out any that
// does not load, else by name from the desktop's icon theme.
void SetDefaultIcon(const std::vector<std::string>& files, const std::string& name) {
  GList* icons = nullptr;
  for (const std::string& file : files)
    if (GdkPixbuf* icon = gdk_pixbuf_new_from_file(file.c_str(), nullptr))
      icons = g_list_append(icons, icon);
  if (icons)
    gtk_window_set_default_icon_list(icons);
  else if (!name.empty())
    gtk_window_set_default_icon_name(name.c_str());
  g_list_free_full(icons, g_object_unref);
}

}  // namespace

bool GtkBackendAvailable() {
  static const bool s_available = gtk_init_check(nullptr, nullptr) != FALSE;
  return s_available;
}

std::unique_ptr<Backend> CreateGtkBackend(const SystemOptions& options, std::string* pError,
                                          int* pExitCode) {
  if (!GtkBackendAvailable()) {
    *pError = "the desktop backend cannot open a display";
    *pExitCode = 1;
    return nullptr;
  }
  // The desktop matches windows to the program's desktop entry by this name (the window class).
  if (!options.programName.empty()) g_set_prgname(options.programName.c_str());
  SetDefaultIcon(options.iconFiles, options.programName);
  return std::make_unique<GtkBackend>(gdk_display_get_default());
}

}  // namespace win32::core
