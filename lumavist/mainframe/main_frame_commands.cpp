// The main frame's menus and command routing: the command table's bindings, the event
// routing to the active window, the hot keys, the menus filled as they open, About.
#include "mainframe/main_frame.h"
#include "database/db_setup.h"
#include "mainframe/frame_payloads.h"
#include "mainframe/input_filter.h"

#include "processing/histogram_pane.h"
#include "vondra/icam.h"

#include <wx/clipbrd.h>
#include <wx/menu.h>
#include <wx/utils.h>

#include "context/app_context.h"
#include "lorvan/lorvan.h"
#include "shell/command_ids.h"
#include "frames/close_group.h"
#include "frames/ser_frame.h"
#include "frames/video_frame.h"
#include "settings/auto_naming.h"
#include "settings/naming_rules.h"
#include "camerapane/trigger_dialog.h"
#include "ui/error_boxes.h"
#include "ui/message_box.h"
#include "update/vnupdate.h"
#include "mainframe/menu_resource.h"
#include "mainframe/wait_dialog.h"
#include "camerapane/roi_dialogs.h"
#include "database/report_command.h"
#include "frames/view_report.h"
#include "measure/measurement.h"
#include "settings/profile.h"
#include "settings/recent_files_menu.h"
#include "shell_message.h"
#include "image/ser_file.h"
#include "image/quessel_files.h"
#include "about/about_dialog.h"
#include "ui/dpi.h"
#include "ui/ui_text.h"
#include "view/scope_ruler.h"
#include "platform/utf16.h"
#include "image/image_files.h"
#include "measure/tools/drawing_tools.h"
#include "view/image_view_window.h"

namespace lumavist::mainframe {

// Connects command ids to actions and enabled states, and answers the frame's menu and update
// events from those pairs. BindCommands fills commands_; ProcessEvent lets the base class offer an
// event to the active document window first and turns to the table when nobody handled it, so a
// window can take a command over while it is active. Hot keys enter the same table and end in
// OnHotKey. Menus with changing contents are refilled from OnMenuOpen. The callbacks look up the
// live window, the pane or the profile when they run, so a closed live window leaves no stale
// pointer in the table.
void CMainFrame::BindCommands() {
  CommandTable& t = commands_;
  BindApplicationCommands();
  BindMeasurementCommands();
  BindNoseCommands();
  BindServiceCommands();
  for (const PaneToggle& toggle : PaneToggles()) {
    // The id is copied into a local so that both callbacks hold their own value instead of a
    // reference to the loop's entry. The second value of the state is the check mark, which
    // follows whether the pane is shown.
    const int pane = toggle.pane;
    t.Add(toggle.command, [this, pane](int) { docking_->Toggle(pane); },
          [this, pane](int) { return CommandState{true, docking_->IsShown(pane)}; });
  }
  for (int pane : {kPaneFileName, kPaneImageSize, kPaneResolution, kPaneZoom, kPaneLengthUnit, kPaneMagnification,
                   kPaneFrameInfo, kPaneRotateMove}) {
    t.Add(pane, [this, pane](int) {
      // The commands are queued, not run here: they start after this one has returned and take the
      // full route through ProcessEvent, so the active document window gets the first chance at
      // them. QueueEvent takes ownership of the new event.
      for (std::int32_t command : DoubleClickCommands(pane))
        GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, ToWxId(command)));
    });
  }
  // Diagnose: the engine's report on the active live window's session, or on the engine
  // alone without one (a live window that is the active child answers it itself).
  t.Add(ToWxId(frames::kCmdEngineDiagnose), [this](int) {
    auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow());
    ravek_diagnose(live ? live->Capture() : nullptr, this);
  });
  t.Add(kCmdDbNew, [this](int) { DatabaseCommands().New(); });
  t.Add(kCmdDbConnect, [this](int) { DatabaseCommands().Connect(); });
  // Disconnect and Drop are offered while imageDatabase is set; New, Connect and Options have no
  // state callback, since they make sense without an open database.
  t.Add(kCmdDbDisconnect, [this](int) { DatabaseCommands().Disconnect(); },
        [this](int) { return CommandState{context_.imageDatabase != nullptr}; });
  t.Add(kCmdDbDrop, [this](int) { DatabaseCommands().Drop(); },
        [this](int) { return CommandState{context_.imageDatabase != nullptr}; });
  t.Add(kCmdDbOptions, [this](int) { DatabaseCommands().Options(); });
  t.Add(kCmdBrowse, [this](int) {
    wxCommandEvent e;
    OnBrowse(e);
  });
  t.Add(kCmdThumbnail, [this](int) { ShowThumbnailWindow(); });
  t.Add(kCmdCompare, [this](int) { CompareActiveImage(); },
        [this](int) { return CommandState{CanCompareActiveImage()}; });
  t.Add(ToWxId(kCmdFileOpen), [this](int) { documents_.ShowOpenImageDialog(); });
  // Offered exactly while the clipboard holds a picture. The clipboard is asked without
  // waiting (a waiting question runs a nested event loop, which would close open menus);
  // the answer arrives as a clipboard event and serves the next update.
  Bind(wxEVT_CLIPBOARD_CHANGED, [this](wxClipboardEvent& event) {
    // The flag marks a question still waiting for its answer. Clearing it lets the next update ask
    // again, and clipboardHasPicture_ keeps the last answer until then, so the menu item does not
    // flicker between two questions.
    clipboardAsked_ = false;
    clipboardHasPicture_ = event.SupportsFormat(wxDF_BITMAP);
  });
  t.Add(kCmdPasteAsNewFile, [this](int) { documents_.PasteAsNewFile(); }, [this](int) {
    // IsSupportedAsync tells whether the request was accepted. On a refusal the flag stays false
    // and the next update tries again. The frame is passed as the receiver of the clipboard event
    // bound above.
    if (!clipboardAsked_) clipboardAsked_ = wxTheClipboard->IsSupportedAsync(this);
    return CommandState{clipboardHasPicture_};
  });
  t.Add(ToWxId(kCmdFirstRecentFile), ToWxId(kCmdFirstRecentFile) + 15,
        [this](int id) {
          // The 16 ids of the range map to positions in the list: the first id gives index 0, the
          // first id plus 3 gives index 3.
          const auto index = static_cast<std::size_t>(id - ToWxId(kCmdFirstRecentFile));
          // Checked again although the state callback disables such items, because the list may be
          // absent or shorter than the id range.
          if (context_.recentFiles && index < context_.recentFiles->size())
            OpenDocument((*context_.recentFiles)[index]);
        },
        [this](int id) {
          const auto index = static_cast<std::size_t>(id - ToWxId(kCmdFirstRecentFile));
          return CommandState{context_.recentFiles && index < context_.recentFiles->size()};
        });
  t.Add(ToWxId(kCmdAppExit), [this](int) { Close(); });
  t.Add(ToWxId(kCmdAppAbout), [this](int) {
    wxCommandEvent e;
    OnAbout(e);
  });
  t.Add(ToWxId(kCmdHelpContents), [this](int) { OpenHelpDocument(true); },
        [this](int) { return CommandState{helpAvailable_}; });
  t.Add(kCmdFullScreen, [this](int) { InFullScreen() ? LeaveFullScreen() : EnterFullScreen(); });
  t.Add(kCmdRealtime,
        [this](int) {
          // A missing entry counts as 1, and a value other than 0 counts as on, so the first use
          // of the command writes 0 and the next one 1. The state callback below reads the same
          // entry with the same default; the two defaults have to agree or the check mark would be
          // wrong before the first write.
          const int value = context_.profile->GetInt("Settings", "RealTime", 1) == 0 ? 1 : 0;
          context_.profile->WriteInt("Settings", "RealTime", value);
          // The setting is already stored by now, so it holds without a camera too. A running
          // camera gets the new value at once, but just when its kind is Library.
          auto live = context_.capture.liveFrame.Acquire();
          if (live && live->Camera() && LiveFrame() && LiveFrame()->kind == CameraKind::Library)
            live->Camera()->put_RealTime(value);
        },
        [this](int) { return CommandState{true, context_.profile->GetInt("Settings", "RealTime", 1) != 0}; });
  const auto chooseUnit = [this](int id) {
    measure::LengthUnitTable& units = context_.measure.units;
    const std::optional<std::int32_t> index = measure::UnitFromCommand(id);
    // The id ranges may hold more ids than there are units, so the index is tested against the
    // table: with 5 units index 4 is taken and index 5 ignored. The new index is stored before
    // CurrentUnitChanged runs, so what that call reads is already the new unit.
    if (index && *index < measure::UnitCount(units)) {
      units.current = *index;
      CurrentUnitChanged();
    }
  };
  const auto unitState = [this](int id) {
    const measure::LengthUnitTable& units = context_.measure.units;
    const std::optional<std::int32_t> index = measure::UnitFromCommand(id);
    // An id without a unit behind it is shown disabled and unchecked. Testing inUse first also
    // keeps the empty optional from being read in the comparison.
    const bool inUse = index && *index < measure::UnitCount(units);
    return CommandState{inUse, inUse && units.current == *index};
  };
  t.Add(kCmdFirstUnit, kCmdLastUnit, chooseUnit, unitState);
  t.Add(measure::kCmdFirstExtraUnit, measure::kCmdLastExtraUnit, chooseUnit, unitState);
  // Camera-list items: a second camera window is never opened.
  t.Add(kCmdFirstCamera, kCmdLastCamera,
        [this](int id) {
          // The entries are copied in the order of context_.cameras, and choice.index below is a
          // position in this copy, so nothing may be filtered out or sorted between the two.
          std::vector<CameraListEntry> cameras;
          for (const auto& entry : context_.cameras.entries())
            cameras.push_back({entry.id, entry.name, entry.kind, entry.subKind, entry.flags});
          const CameraChoice choice = ChooseCamera(id, LiveFrame(), cameras);
          // Other outcomes of ChooseCamera do nothing here. The window is asked for by a posted
          // message, so it is created after the menu command has returned, and the camera record
          // travels with the message.
          if (choice.action == CameraChoice::Action::OpenCamera)
            shell::PostOwnedMessage(MessageHandle(), shell::kMsgCreateLiveWindow, 0,
                                    std::make_unique<CameraRecordPayload>(cameras[choice.index]));
        },
        [this](int) { return CommandState{childFactory_.Knows(frames::FrameKind::Live)}; });
  t.Add(kCmdOpenVideo, [this](int) { documents_.ShowOpenVideoDialog(); },
        [this](int) {
          // Offered while a live window is open too: the video then names that window to close.
          return CommandState{childFactory_.Knows(frames::FrameKind::Playback)};
        });
  t.Add(kCmdStartStopBroadcast, [this](int) { ToggleBroadcast(); },
        [this](int) { return BroadcastCommandState(LiveFrame()); });
  t.Add(kCmdOpenBroadcast, [this](int) { OpenBroadcast(); }, [this](int) {
    CommandState state = NeedsNoLiveFrame(LiveFrame());
    // Two conditions have to hold: the live-frame rule gives the starting state, and a factory
    // that cannot make a live window can switch it off but not on.
    state.enabled = state.enabled && childFactory_.Knows(frames::FrameKind::Live);
    return state;
  });
  // A split needs at least two pages, since a single tab has nothing to be separated from. The
  // notebook is tested first because the state may be asked for while there is none.
  t.Add(kCmdNewHorizontalTabGroup, [this](int) { SplitActiveTab(wxBOTTOM); },
        [this](int) { return CommandState{GetNotebook() && GetNotebook()->GetPageCount() > 1}; });
  t.Add(kCmdNewVerticalTabGroup, [this](int) { SplitActiveTab(wxRIGHT); },
        [this](int) { return CommandState{GetNotebook() && GetNotebook()->GetPageCount() > 1}; });

  t.Add(kCmdCloseAll, [this](int) { CloseAllChildren(); });
  t.Add(kCmdCloseAllButThis, [this](int) { CloseAllChildren(GetActiveChild()); },
        [this](int) { return CommandState{GetActiveChild() != nullptr}; });
  t.Add(kCmdCloseTemporaryImages, [this](int) { CloseTemporaryImages(); }, [this](int) {
    // The walk ends at the first temporary image, as one is enough to offer the command. Pages of
    // other classes drop out through the cast, and without a client window the answer is false.
    if (wxAuiMDIClientWindow* client = GetClientWindow())
      for (std::size_t i = 0; i < client->GetPageCount(); ++i)
        if (auto* image = dynamic_cast<frames::CImageFrame*>(client->GetPage(i)); image && image->IsTemporary())
          return CommandState{true};
    return CommandState{false};
  });
  t.Add(kCmdActivateVideoWindow,
        [this](int) {
          if (auto* child = dynamic_cast<wxAuiMDIChildFrame*>(LiveWindow())) child->Activate();
        },
        [this](int) { return NeedsLiveFrame(LiveFrame()); });
  // Capture Image (F8) takes a picture of the live window also while another document
  // window is active; the live window answers it itself when it is the active one.
  const auto enabledIf = [](bool enabled) {
    // Sets nothing but the enabled flag. The check mark and the text key keep their defaults,
    // which suits commands that are plain actions without a mark.
    CommandState state;
    state.enabled = enabled;
    return state;
  };
  t.Add(frames::kCmdCaptureImage, [this](int) {
    // The condition is tested again on running, because the camera's state can change between the
    // last menu update and the command.
    if (frames::LiveFrameActions* live = LiveActions(); live && live->CanCaptureImage()) live->CaptureStill();
  }, [this, enabledIf](int) {
    const frames::LiveFrameActions* live = LiveActions();
    return enabledIf(live && live->CanCaptureImage());
  });
  // Edit's Undo and Redo step the history the Undo/Redo pane shows: the active view's.
  t.Add(ToWxId(kCmdEditUndo), [this](int) {
    // The step is guarded here as well as in the state callback: the history belongs to the active
    // view and may have changed since the item was last updated.
    if (context_.undo.CanUndo()) context_.undo.UndoStep();
  }, [this, enabledIf](int) { return enabledIf(context_.undo.CanUndo()); });
  t.Add(ToWxId(kCmdEditRedo), [this](int) {
    if (context_.undo.CanRedo()) context_.undo.RedoStep();
  }, [this, enabledIf](int) { return enabledIf(context_.undo.CanRedo()); });
  // Recording acts on the live window even while another document window is active.
  const auto liveVideo = [this] { return dynamic_cast<frames::CVideoFrame*>(LiveWindow()); };
  t.Add(frames::kCmdRecord, [liveVideo](int) {
    // The argument false separates this recording from the one started by the camera pane's own
    // record button, which passes true.
    if (frames::CVideoFrame* live = liveVideo()) live->StartStopRecording(false);
  }, [this](int) { return RecordCommandState(LiveFrame()); });
  t.Add(frames::kCmdBatchRecord, [liveVideo](int) {
    if (frames::CVideoFrame* live = liveVideo()) live->StartStopBatchRecord();
  }, [this](int) { return BatchRecordCommandState(LiveFrame()); });
  // The shell's explore verb on the record and time-lapse folders (made when missing); a
  // folder that cannot be made opens nothing.
  const auto explore = [](const wxString& folder) {
    if (!folder.empty()) wxLaunchDefaultApplication(folder);
  };
  t.Add(kCmdOpenRecordFolder, [this, explore](int) {
    explore(settings::GetRecordFolder(*context_.profile, context_.settings, context_.names.application,
                                      settings::DefaultDocumentsFolder(), settings::LocalNow()));
  });
  t.Add(kCmdOpenImageFolder, [this, explore](int) {
    explore(settings::GetAutoastroFolder(*context_.profile, context_.settings, context_.names.application,
                                         settings::DefaultDocumentsFolder(), settings::LocalNow()));
  });
  for (const HotKeyEntry& entry : HotKeyTable()) {
    // The key is copied for the callback. Being ordinary table entries, hot keys reach OnHotKey
    // after the active document window has had its chance at the command id.
    const HotKey key = entry.key;
    t.Add(entry.command, [this, key](int) { OnHotKey(key); });
  }
  // Esc leaves full-screen mode (as the Full Screen command does) and goes no further.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    // The hook sees the key before the focused window does. Esc with a modifier, or outside
    // full-screen mode, is passed on through Skip; returning without Skip is what keeps the used
    // Esc away from the focused window.
    if (event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE && InFullScreen()) {
      LeaveFullScreen();
      return;
    }
    event.Skip();
  });
  // Losing the activation ends what the mouse was doing in any window.
  Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& event) {
    event.Skip();
    if (!event.GetActive()) OnCancelMode(true);
  });

  Bind(wxEVT_MENU_OPEN, &CMainFrame::OnMenuOpen, this);
  Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
  if (wxAuiNotebook* notebook = GetNotebook())
    notebook->Bind(wxEVT_AUINOTEBOOK_TAB_RIGHT_DOWN, &CMainFrame::OnTabRightDown, this);
  // Keeps the last rectangle the frame had in its normal state. A frame of 1200 by 800 that is
  // then maximized reports its new size with IsMaximized true, so normalRect_ still holds 1200 by
  // 800. Skip comes first because the base class needs the same size and move events for its
  // layout.
  const auto track = [this](wxEvent& event) {
    event.Skip();
    if (!IsMaximized() && !IsFullScreen() && !IsIconized()) normalRect_ = GetRect();
  };
  Bind(wxEVT_SIZE, track);
  Bind(wxEVT_MOVE, track);
}

bool CMainFrame::ProcessEvent(wxEvent& event) {
  const wxEventType type = event.GetEventType();
  // Events other than menu and update events, and nested passes of these two, take the plain base
  // route. Without the depth test an event bubbling up from a child would run the table's entry in
  // the middle of the outer pass.
  if (eventDepth_ > 0 || (type != wxEVT_MENU && type != wxEVT_UPDATE_UI))
    return wxAuiMDIParentFrame::ProcessEvent(event);
  // The outermost pass: the active document window and its view, the frame's own
  // handlers, then the frame's table; events coming back up from a child arrive
  // nested and go only to the base.
  ++eventDepth_;
  bool handled = wxAuiMDIParentFrame::ProcessEvent(event);
  // Lowered before the table is consulted, so that an action run from the table can send menu
  // events of its own and have them routed in full.
  --eventDepth_;
  if (handled) return true;
  const int id = event.GetId();
  if (type == wxEVT_MENU) {
    const CommandTable::Entry* entry = commands_.Find(id);
    // Returning false tells wxWidgets that the command is still unhandled, so the search for a
    // handler can go on.
    if (!entry) return false;
    entry->run(id);
    return true;
  }
  // A window's own update (its id is the event's) is no command: windows stay as they are.
  if (auto* window = dynamic_cast<wxWindow*>(event.GetEventObject()); window && window->GetId() == id) return false;
  // The cast holds because just two types get past the test at the top and the menu type has
  // returned above.
  auto& update = static_cast<wxUpdateUIEvent&>(event);
  // A popup is no command: it stays open to reach its items, in the menu bar and in the
  // context menus of the windows (whose popups have ids of their own the table never holds).
  if (!commands_.Find(id)) {
    const wxMenuItem* item = nullptr;
    // The menu that sent the event is searched first, which finds the popups of context menus; the
    // menu bar is asked when that menu has no such item. Both searches descend into submenus.
    if (auto* menu = dynamic_cast<wxMenu*>(event.GetEventObject())) item = menu->FindItem(id);
    if (wxMenuBar* bar = GetMenuBar(); !item && bar) item = bar->FindItem(id);
    if (item && item->IsSubMenu()) {
      update.Enable(true);
      return true;
    }
  }
  const CommandState state = commands_.State(id);
  update.Enable(state.enabled);
  // The mark and the text are optional. An item whose state leaves them unset keeps what it shows,
  // and the update does not try to check an item that has no mark.
  if (state.checked) update.Check(*state.checked);
  if (state.textKey) update.SetText(ui::UiText(*state.textKey));
  return true;
}

void CMainFrame::OnHotKey(HotKey key) {
  // The same key can mean different things with and without a live frame, so the choice is made
  // from both. The live object is then looked up again and tested, because not every live frame
  // offers LiveFrameActions.
  switch (HotKeyActionFor(key, LiveFrame().has_value())) {
    case HotKeyAction::CaptureStill:
      if (frames::LiveFrameActions* live = LiveActions()) live->CaptureStill();
      break;
    case HotKeyAction::ActivateLiveWindow:
      if (auto* child = dynamic_cast<wxAuiMDIChildFrame*>(LiveWindow())) child->Activate();
      break;
    case HotKeyAction::QuickSave:
      if (frames::LiveFrameActions* live = LiveActions()) live->QuickSave();
      break;
    case HotKeyAction::Nothing:
      break;
  }
}

void CMainFrame::OnAbout(wxCommandEvent&) {
  const shell::AppNames& names = context_.names;
  const shell::EditionOem& oem = setup_.edition.oem;
  about::AboutFacts facts;
  facts.application = names.application;
  facts.display = oem.appdisplay;
  facts.company = names.company;
  facts.applicationMark = oem.apptmr;
  facts.companyMark = oem.companytmr;
  facts.linkAddress = names.linkAddress;
  facts.linkText = names.linkText;
  facts.telephone = oem.tel;
  facts.email = oem.email;
  facts.version = names.version;
  facts.language = lorvan_current();
  facts.companyInTitle = oem.showcompanyonmainwindow;
  facts.displayInTitle = oem.showappdisplayonmainwindow;
  update::PendingUpdate pending{};
  update::vnupdate_pending(&pending);
  std::function<void()> runUpdate;
  // A version starting with a zero character means that no update is waiting. The function then
  // stays empty, and the dialog receives an empty runUpdate instead of an action.
  if (pending.version[0] != 0) runUpdate = [] { update::vnupdate_execute(); };
  about::AboutDialog dialog(this, about::WithBuildStamp(facts), [](std::string_view key) { return ui::UiText(key); },
                            std::move(runUpdate));
  dialog.ShowModal();
}

void CMainFrame::OnMenuOpen(wxMenuEvent& event) {
  // This runs for every menu that opens, not just for those refilled below. Each filler finds its
  // own menu in the menu bar through a known item id and returns when it is not there.
  event.Skip();
  if (context_.recentFiles && recentMenu_) settings::UpdateRecentFileMenu(*context_.recentFiles, recentMenu_);
  FillPresetMenu();
  FillObjectTypeMenu();
  FillReportTemplateMenu();
}

void CMainFrame::FillReportTemplateMenu() {
  wxMenuBar* bar = GetMenuBar();
  wxMenu* templates = nullptr;
  // The menu is recognized by an item carrying the first template id, so a filled menu has to keep
  // an item with that id or the next opening will not find it.
  if (!bar || !bar->FindItem(kCmdFirstReportTemplate, &templates) || !templates) return;
  const view::ImageViewWindow* view = ActiveImageView();
  // The id range includes both ends, hence the added 1: ids 100 to 119 would give room for 20
  // templates. The folder is listed anew at each opening, and the last argument tells whether
  // there is an image to report on.
  frames::FillReportMenu(*templates, kCmdFirstReportTemplate, kCmdLastReportTemplate - kCmdFirstReportTemplate + 1,
                         database::ListReportTemplates(frames::ReportPlacesOf(context_).templateFolder),
                         view && view->HasImage());
}

void CMainFrame::FillObjectTypeMenu() {
  wxMenuBar* bar = GetMenuBar();
  wxMenu* custom = nullptr;
  // The same way of finding a menu as for the report templates: by the item with the first object
  // type id, which therefore has to survive a refill.
  if (!bar || !bar->FindItem(view::kCmdFirstObjectType, &custom) || !custom) return;
  FillObjectTypeItems(*custom);
}

void CMainFrame::FillObjectTypeItems(wxMenu& customMenu) {
  wxMenu* custom = &customMenu;
  auto* child = dynamic_cast<frames::CChildFrame*>(GetActiveChild());
  view::ImageViewWindow* v = child ? dynamic_cast<view::ImageViewWindow*>(child->Scope()) : nullptr;
  std::vector<view::ObjectTypeItem> items;
  // The active view knows which types it offers and which one is checked, so its own list is
  // preferred. Without a view the names come from the loaded definitions, which may be missing;
  // the list of names is then empty.
  if (v) {
    items = v->CustomObjectItems();
  } else {
    std::vector<std::string> names;
    if (const auto& types = context_.measure.definitions.objectTypes)
      for (const measure::ObjectType& t : *types) names.push_back(t.name);
    items = view::ObjectTypeItems(names, false, false, nullptr);
  }
  while (custom->GetMenuItemCount() > 0) custom->Destroy(custom->FindItemByPosition(0));
  // The new list is complete before the old items are destroyed, and the menu is rebuilt from the
  // top in the order of the list.
  for (const view::ObjectTypeItem& item : items) {
    // An entry with empty text stands for the line shown when there are no types. It becomes a
    // plain item, while real types become check items.
    wxMenuItem* added = item.text.empty() ? custom->Append(item.id, ui::UiText("ids_none"))
                                          : custom->AppendCheckItem(item.id, wxString::FromUTF8(item.text));
    added->Enable(item.enabled);
    // Check may be called on checkable items alone; wxWidgets asserts on a plain one such as the
    // line for no types.
    if (added->IsCheckable()) added->Check(item.checked);
  }
}

void CMainFrame::FillPresetMenu() {
  wxMenuBar* bar = GetMenuBar();
  wxMenu* preset = nullptr;
  // The menu is found through the preset manager's item, so that item has to stay in the menu
  // whatever presets come and go.
  if (!bar || !bar->FindItem(view::kCmdGridPresetManager, &preset) || !preset) return;
  // The placeholder's id belongs to no command, so it stays disabled.
  static const int placeholder = wxWindow::NewControlId();
  // The static id is reserved once per run of the program; a new one at each opening would use up
  // the pool of control ids.
  view::FillGridPresetMenu(*preset, context_.view.gridPresets, placeholder, ui::UiText("ids_none"));
}

}  // namespace lumavist::mainframe
