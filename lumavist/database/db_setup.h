// The ways into the image database: the column dialog, the data-source fields shared by
// the connection dialog and the wizard's first page, the two-page wizard that makes a new
// database, and the commands (New, Connect, Disconnect, Drop) that keep the one
// connection and its window.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <wx/datetime.h>
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/wizard.h>

#include "database/db_column_lists.h"
#include "database/db_formats.h"
#include "database/db_sql.h"
#include "database/db_window.h"
#include "database/image_database.h"

class wxCheckBox;
class wxRadioButton;
class wxChoice;
class wxComboBox;
class wxListCtrl;
class wxSpinCtrl;
class wxTextCtrl;
class wxButton;

namespace lumavist::settings {
class Profile;
}

namespace lumavist::database {

class DbWindow;

// A column's id, display name, type, decimal places, default, value list and index.
// `isNew`: id and type may still be chosen. Built-ins (index 0-2) change their display
// name only.
class DbColumnDialog : public wxDialog {
 public:
  DbColumnDialog(wxWindow* parent, const DbColumn& column, const std::vector<DbColumn>& columns, int index, bool isNew);
  // OK's check: false (the message shown) keeps the dialog open.
  bool TakeColumn();
  const DbColumn& Column() const { return column_; }
  wxTextCtrl* Id() const { return id_; }
  wxTextCtrl* Name() const { return name_; }
  wxChoice* Type() const { return type_; }
  wxSpinCtrl* Scale() const { return scale_; }
  wxComboBox* Default() const { return default_; }
  // The value list as defined so far (one value a line), and its "Define..." button.
  wxTextCtrl* Values() const { return values_; }
  wxButton* Define() const { return define_; }
  // "Define...": the value list dialog for the chosen type (`run` answers it; unset:
  // modally). True when its list was taken.
  bool DefineValues(const std::function<int(DbValueDialog&)>& run = {});
  wxCheckBox* Indexed() const { return indexed_; }
  // Enables the controls for the chosen type and OK for a usable id.
  void UpdateControls();

 private:
  DbColumn column_;
  std::vector<DbColumn> columns_;
  int index_;
  bool isNew_;
  wxTextCtrl* id_ = nullptr;
  wxTextCtrl* name_ = nullptr;
  wxChoice* type_ = nullptr;
  wxSpinCtrl* scale_ = nullptr;
  wxComboBox* default_ = nullptr;
  void ShowValues();
  DbColumn lists_;  // the value list and its enumerated flag as "Define..." left them
  wxTextCtrl* values_ = nullptr;
  wxButton* define_ = nullptr;
  wxCheckBox* indexed_ = nullptr;
  wxCheckBox* visible_ = nullptr;
};

// The data-source fields: driver, server, user, password, database, automatic connection.
class DbSourcePanel : public wxPanel {
 public:
  DbSourcePanel(wxWindow* parent, const std::vector<std::string>& drivers, const DbConnectionSettings& start,
                bool autoConnect);
  // A driver chosen, a server for server kinds, a database name of letters and digits.
  bool Complete() const;
  DbConnectionSettings Settings() const;
  bool AutoConnect() const;
  wxChoice* Driver() const { return driver_; }
  wxTextCtrl* Server() const { return server_; }
  wxTextCtrl* User() const { return user_; }
  wxTextCtrl* Password() const { return password_; }
  wxTextCtrl* Database() const { return database_; }
  // Called after every change (the owner enables its way forward).
  std::function<void()> changed;

 private:
  wxChoice* driver_ = nullptr;
  wxTextCtrl* server_ = nullptr;
  wxTextCtrl* user_ = nullptr;
  wxTextCtrl* password_ = nullptr;
  wxTextCtrl* database_ = nullptr;
  wxCheckBox* autoConnect_ = nullptr;
};

class DbConnectDialog : public wxDialog {
 public:
  DbConnectDialog(wxWindow* parent, const std::vector<std::string>& drivers, const DbConnectionSettings& start,
                  bool autoConnect);
  DbSourcePanel* Source() const { return source_; }

 private:
  DbSourcePanel* source_ = nullptr;
};

// The database options: the text search mode, the decimal places of floating point
// columns and the date format of the window.
struct DbOptions {
  bool likePattern = false;  // "SQL mode": the find text is a LIKE pattern as it stands
  DbDisplayFormat format;
  bool operator==(const DbOptions&) const = default;
};
// Read from and written to the "Db" section ("Search", "Decimal", "DateFormat").
DbOptions LoadDbOptions(const settings::Profile& profile);
void StoreDbOptions(const settings::Profile& profile, const DbOptions& options);

class DbOptionsDialog : public wxDialog {
 public:
  DbOptionsDialog(wxWindow* parent, const DbOptions& start);
  DbOptions Options() const;
  wxRadioButton* LikeMode() const { return like_; }
  wxChoice* Decimals() const { return decimals_; }
  wxChoice* DateFormat() const { return dateFormat_; }

 private:
  wxRadioButton* normal_ = nullptr;
  wxRadioButton* like_ = nullptr;
  wxChoice* decimals_ = nullptr;
  wxChoice* dateFormat_ = nullptr;
  int storedDateFormat_ = 0;  // 8 stays 8 unless another is chosen
};

// Page one: the data source; page two: the user columns (Finish once there is one).
class DbWizard : public wxWizard {
 public:
  // `columns`: the user columns to start with (those of a New that failed).
  DbWizard(wxWindow* parent, const std::vector<std::string>& drivers, const DbConnectionSettings& start,
           bool autoConnect, std::vector<DbColumn> columns = {});
  bool Run();
  DbSourcePanel* Source() const { return source_; }
  wxWizardPage* FirstPage() const { return first_; }
  wxWizardPage* ColumnsPage() const { return second_; }
  // The columns defined so far (the built-ins not included).
  const std::vector<DbColumn>& UserColumns() const { return user_; }
  // The column list's buttons (tests call them; the dialogs open from Add and Edit).
  void AddColumn(const DbColumn& column);
  void ReplaceColumn(int row, const DbColumn& column);
  void DeleteColumn(int row);
  void MoveColumn(int row, int by);
  wxListCtrl* List() const { return list_; }
  // Enables Next on page one and Finish on page two.
  void UpdateButtons();

 private:
  void Refill();
  DbSourcePanel* source_ = nullptr;
  wxWizardPageSimple* first_ = nullptr;
  wxWizardPageSimple* second_ = nullptr;
  wxListCtrl* list_ = nullptr;
  std::vector<DbColumn> user_;
};

// The commands of View > Database and the one connection they keep (in `slot`, shared
// with the image views' Insert into Database) and its window.
class DbCommands {
 public:
  struct Environment {
    wxWindow* frame = nullptr;
    const settings::Profile* profile = nullptr;
    std::filesystem::path dataFolder;  // the user's data folder (SQLite files, the password file)
    std::shared_ptr<ImageDatabase>* slot = nullptr;
    std::function<void(const DbBlob&)> openImage;
    DbDesktop desktop;         // file cells
    DbReportHost reportHost;   // reports of the window's selection
    DbThumbDecode thumbnailDecode;  // the records' pictures (unset: no thumbnails)
    // The window as a document of the main frame: `openDocument` makes the document, which
    // takes its view from MakeWindow; `activateDocument` brings it to the front; the status
    // texts go to `showStatus` (pane 0 the page, 1 the total). Unset: a frame of its own.
    std::function<bool()> openDocument;
    std::function<void(wxWindow* document)> activateDocument;
    std::function<void(int pane, const wxString& text)> showStatus;
    // Answers the options dialog (tests; unset: modally).
    std::function<int(DbOptionsDialog&)> runOptions;
    // Answers the wizard: true for Finish (tests; unset: modally).
    std::function<bool(DbWizard&)> runWizard;
  };
  explicit DbCommands(Environment environment) : env_(std::move(environment)) {}
  // Closes the window; it may outlive this object until the toolkit deletes it.
  ~DbCommands();
  DbCommands(const DbCommands&) = delete;
  DbCommands& operator=(const DbCommands&) = delete;
  // The wizard, then the database and its schema, then the window. The wizard starts
  // with the columns of a New that failed.
  bool New();
  // The wizard's work once Finish is pressed: the settings stored, the database made
  // where the kind makes one, the schema with `columns`, the window. On failure the
  // columns are kept for the next New.
  bool NewFrom(const DbConnectionSettings& settings, bool autoConnect, const std::vector<DbColumn>& columns);
  const std::vector<DbColumn>& DraftColumns() const { return draftColumns_; }
  // Connected: shows the window; else the connection dialog, then the window.
  bool Connect();
  // The connection dialog's work once OK is pressed: the settings stored, a database of
  // this program's own connected, the window.
  bool ConnectWith(const DbConnectionSettings& settings, bool autoConnect);
  // Connects from the settings (automatic connection at start, a lost connection).
  std::shared_ptr<ImageDatabase> ConnectFromSettings(std::string& error) const;
  void Disconnect();
  // After the question: drops the tables (and the sequence) and disconnects.
  bool Drop();
  // The options dialog (also the window's Options button); an open window takes the new
  // options at once.
  bool Options();
  bool ApplyOptions(const DbOptions& options);
  bool Connected() const { return env_.slot && *env_.slot; }
  DbWindow* Window() const { return window_; }
  // The window the database window lives in (a document of the main frame, or its own frame).
  wxWindow* WindowHost() const { return host_; }
  void ShowWindow();
  // The database window inside `host` (the document `openDocument` made); a bare panel
  // when there is no connection.
  wxWindow* MakeWindow(wxWindow* host);

 private:
  bool Adopt(std::shared_ptr<ImageDatabase> db);
  // Closes the window and what it lives in, keeping a value still being typed.
  void CloseWindow();
  DbConnectionSettings StoredSettings() const;
  void SaveSettings(const DbConnectionSettings& settings, bool autoConnect) const;
  Environment env_;
  DbWindow* window_ = nullptr;
  wxWindow* host_ = nullptr;
  // The columns of a New that failed, offered again by the next New.
  std::vector<DbColumn> draftColumns_;
  // The last window's date range, for the next window of this run.
  std::optional<std::pair<wxDateTime, wxDateTime>> savedRange_;
  // The window's handlers hold this only weakly: they may run after this object went.
  std::shared_ptr<DbCommands*> self_ = std::make_shared<DbCommands*>(this);
};

}  // namespace lumavist::database
