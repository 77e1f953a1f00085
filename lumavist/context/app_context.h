// The program's state for one run: what start-up reads and decides, and what each
// capability keeps for the windows. Every member's type comes from a folder below the
// windows (state and service interfaces only), so any window may take the context. Start-up fills it; the main frame and every window
// are handed it and reach the program's state through it alone. Tests build their own,
// and two contexts share nothing. User-interface thread only, unless a member says
// otherwise.
#pragma once

#include <filesystem>
#include <memory>

#include "browse/browsing.h"
#include "capture/capture_state.h"
#include "compose/composition.h"
#include "context/closing_state.h"
#include "context/counting.h"
#include "database/image_database.h"
#include "image/quessel_files.h"
#include "measure/measurement.h"
#include "processing/processing_library.h"
#include "settings/camera_accessories.h"
#include "settings/camera_list.h"
#include "settings/global_objects.h"
#include "settings/profile.h"
#include "settings/recent_files.h"
#include "settings/startup_settings.h"
#include "undo/undo_history.h"
#include "viewstate/image_view.h"
#include "app_names.h"
#include "edition_file.h"
#include "startup_state.h"

namespace lumavist {

namespace mainframe {
class CMainFrame;
}

struct AppContext {
  AppContext() = default;
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  // Start-up's results.
  shell::StartupState startup;
  shell::EditionSettings edition;
  shell::AppNames names;
  std::unique_ptr<settings::Profile> profile;  // made once the names are known
  settings::ShellSettings settings;
  settings::GlobalObjects shared;  // the tables and lists many windows share
  std::unique_ptr<settings::RecentFileList> recentFiles;
  settings::CameraList cameras;

  // What the capabilities keep.
  view::ViewState view;
  image::QuesselImageFiles imageFiles;
  undo::UndoHistories undo;  // every view's undo history, the shown one and the id counter
  settings::NoseList noseList;
  capture::CaptureState capture;  // its live frame and queues are reached from other threads
  measure::MeasureState measure;
  processing::ProcessingState processing;
  count::CountState count;
  compose::ComposeState compose;
  browse::BrowserSettings browser;
  closing::ClosingState closing;
  // The image database while it is connected; null otherwise.
  std::shared_ptr<database::ImageDatabase> imageDatabase;
  // The program's default report templates, copied into the user's report folder.
  std::filesystem::path reportDefaults;

  // The main frame while it exists; the frame sets and clears this itself.
  mainframe::CMainFrame* mainFrame = nullptr;
};

}  // namespace lumavist
