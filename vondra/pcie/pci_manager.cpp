/*
 * Finds the boards once and then watches for cameras behind them. The constructor opens each
 * board's register file and starts a thread that runs Poll at intervals; Poll creates a PciCam
 * when a board begins to answer, drops it when the read fails, and a change leads to the hot-plug
 * call. The set of boards is fixed before the thread starts, so it is walked without a lock, while
 * the camera pointers change and are read under lock_. The board's semaphore keeps Poll and open
 * camera objects apart.
 */
#include "pcie/pci_manager.h"

#include <algorithm>

#include "base/log.h"
#include "base/worker_guard.h"
#include "models/model_table.h"
#include "platform/utf16.h"

namespace vondra::pcie {

namespace {

// The longest board id kept: "|" and the id then fit the 64-character id field with its zero.
constexpr std::size_t kMaxBoardId = 62;
constexpr std::size_t kMaxPath = 271;

// Text beyond 63 characters is cut; the fill beforehand guarantees the terminating zero.
void CopyField(const std::u16string& text, char16_t (&out)[64]) {
  std::fill(std::begin(out), std::end(out), u'\0');
  std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 63), out);
}

}  // namespace

// "\\?\pci#ven_1234&dev_5678&subsys_9&rev_1#a#{...}" with the class suffix listed below becomes
// "1234&5678&9&1#a". Matching is case-sensitive, and a path that is too long gives an empty id,
// which EnumPcie skips.
std::string PciParsePath(const std::u16string& path) {
  if (path.size() > kMaxPath) return {};
  std::string id = platform::Utf16ToUtf8(path);
  for (const char* cut : {"\\\\?\\pci#ven_", "dev_", "subsys_", "rev_", "#{a8af2540-e35c-458a-b92c-7236b55ec8d9}"}) {
    const std::string c = cut;
    // The search resumes at the same position, because the erase has moved the following text
    // there.
    for (std::size_t at = id.find(c); at != std::string::npos; at = id.find(c, at)) id.erase(at, c.size());
  }
  return id;
}

// ---- the camera ---------------------------------------------------------------------------------

PciCam::PciCam(std::shared_ptr<PciBase> b) : board(std::move(b)) {
  VONDRA_LOG_DEBUG("%s: id = %s", "PciCam", board->id.c_str());
  std::u16string id = u"|";
  id += platform::Utf8ToUtf16(board->id);
  CopyField(id, entry.id);
  const std::string text = board->readxml();
  if (text.empty()) return;
  // The reader captures a plain pointer, valid only while the board lives; the camera's own board
  // member keeps it so.
  PciBase* port = board.get();
  auto xml = std::make_shared<TLCamXml>(text, [port](std::uint64_t address, void* buffer, std::uint64_t* length) {
    if (*length > kMaxReadMem) return E_INVALIDARG;
    const HRESULT hr = port->ReadPort(address & 0xFFFFFFFFu, buffer, static_cast<std::uint32_t>(*length),
                                      kPortTimeoutMs);
    return hr < 0 ? hr : S_OK;
  });
  if (xml->status < 0) {
    VONDRA_LOG_ERROR("%s: description refused, hr = 0x%08x, id = %s", "PciCam", static_cast<unsigned>(xml->status),
                     board->id.c_str());
    return;
  }
  description = xml;
  // One format code from 14 to 18, both included, is enough to set the flag.
  const bool hdr = std::any_of(xml->rawFormats.begin(), xml->rawFormats.end(),
                               [](std::uint8_t c) { return c >= 14 && c <= 18; });
  model = ModelTable().AddRuntimeModel(xml->camModel, hdr);
  if (!model) {
    VONDRA_LOG_ERROR("%s: model table full or model unusable, id = %s", "PciCam", board->id.c_str());
    return;
  }
  CopyField(model->name ? std::u16string(model->name) : std::u16string(), entry.displayname);
  // Points into the model record, and copies of the entry carry the same pointer, so the record
  // must outlive them.
  entry.model = reinterpret_cast<const VondraModel*>(&model->v1);
  VONDRA_LOG_DEBUG("%s: ok, id = %s", "PciCam", board->id.c_str());
}

PciCam::~PciCam() { VONDRA_LOG_DEBUG("%s: id = %s", "~PciCam", board->id.c_str()); }

// ---- the manager ----------------------------------------------------------------------------------

PciManager::PciManager(std::shared_ptr<PciDriver> driver, HotPlugCallable onHotPlug, std::chrono::milliseconds interval)
    : driver_(std::move(driver)), onHotPlug_(std::move(onHotPlug)), interval_(interval) {
  EnumPcie();
  // Started last, when boards_ is complete; without boards there is nothing to watch and no
  // thread.
  if (!boards_.empty()) watch_ = std::thread(&PciManager::WatchLoop, this);
}

PciManager::~PciManager() {
  {
    std::lock_guard<std::mutex> g(lock_);
    // Changed under the lock, so the watch thread cannot miss the wake-up between its check of
    // running_ and its wait.
    running_ = false;
  }
  wake_.notify_all();
  // Waits for a pass in progress, including its hot-plug call, so that callback must not destroy
  // the manager.
  if (watch_.joinable()) watch_.join();
}

void PciManager::EnumPcie() {
  for (const std::u16string& path : driver_->Boards()) {
    HRESULT error = S_OK;
    std::unique_ptr<PciFile> file = driver_->Open(path + kRegisterFile, &error);
    if (!file) {
      VONDRA_LOG_ERROR("%s: open, hr = 0x%08x", "EnumPcie", static_cast<unsigned>(error));
      continue;
    }
    std::string id = PciParsePath(path);
    // A second path with the same id is ignored and the first board stays; the file just opened is
    // closed as the pointer goes out of scope.
    if (id.empty() || id.size() > kMaxBoardId || boards_.count(id)) continue;
    boards_[id].board = std::make_shared<PciBase>(driver_, id, std::move(file), path);
  }
}

bool PciManager::Poll() {
  bool changed = false;
  for (auto& [id, entry] : boards_) {
    PciBase& board = *entry.board;
    // Taking the semaphore also makes a concurrent Open wait until this board's poll is over.
    if (!board.available.try_acquire()) continue;  // a camera object holds it
    std::uint8_t word[8];
    const HRESULT hr = board.ReadPort(kManifestAddress, word, 8, kPortTimeoutMs);
    bool has;
    {
      std::lock_guard<std::mutex> g(lock_);
      has = entry.camera != nullptr;
      // Two cases change the entry: a failed read with a camera drops it, and a good read without
      // one creates it. The other two leave it alone.
      if (hr < 0 && has) {
        entry.camera.reset();
        changed = true;
      }
    }
    if (hr >= 0 && !has) {
      // Built outside lock_, since it reads the description from the camera and would otherwise
      // hold up Find and EnumCameras.
      auto cam = std::make_shared<PciCam>(entry.board);
      std::lock_guard<std::mutex> g(lock_);
      entry.camera = std::move(cam);
      changed = true;
    }
    board.available.release();
  }
  return changed;
}

void PciManager::WatchLoop() {
  std::unique_lock<std::mutex> g(lock_);
  while (running_) {
    // The pass and the hot-plug call run unlocked, because Poll takes lock_ itself and the
    // callback may call Find or EnumCameras.
    g.unlock();
    // A pass that throws is dropped like a failed read; the next pass looks again.
    (void)RunWorker("WatchLoop", [this] {
      if (Poll() && onHotPlug_) onHotPlug_();
    });
    g.lock();
    // running_ is checked again because a notification sent during the pass found nobody waiting;
    // without the check the destructor would wait out a full interval.
    if (running_) wake_.wait_for(g, interval_);
  }
}

std::shared_ptr<PciCam> PciManager::Find(const std::string& id) const {
  std::lock_guard<std::mutex> g(lock_);
  if (id.rfind("|", 0) == 0) {
    // This form may return a camera without description or model, so callers must check for both.
    const auto it = boards_.find(id.substr(1));
    return it == boards_.end() ? nullptr : it->second.camera;
  }
  const bool bySn = id.rfind("sn:", 0) == 0, byName = id.rfind("name:", 0) == 0;
  if (!bySn && !byName) return nullptr;
  // "sn:PX0001" leaves "PX0001". An empty serial number or user name never matches, and among
  // duplicates the first in board-id order wins.
  const std::string text = id.substr(bySn ? 3 : 5);
  for (const auto& [key, entry] : boards_) {
    const auto& cam = entry.camera;
    if (!cam || !cam->description) continue;
    const std::string& have = bySn ? cam->description->deviceid : cam->description->userid;
    if (!have.empty() && have == text) return cam;
  }
  return nullptr;
}

void PciManager::EnumCameras(std::vector<DeviceEntry>& list) const {
  std::lock_guard<std::mutex> g(lock_);
  for (const auto& [key, entry] : boards_)
    if (entry.camera && entry.camera->model) list.push_back(entry.camera->entry);
}

}  // namespace vondra::pcie
